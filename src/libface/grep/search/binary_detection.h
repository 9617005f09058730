// Binary buffers: where the first NUL byte lies and how much of the buffer a
// streaming reader would have searched before it saw that NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"

namespace prask::grep {

// Every line of NUL-separated data ends in a NUL, so detection is off there.
bool detectsBinary(bool binary_detection, const SearchSettings& settings);

// Whether a match may hold a line terminator: PCRE2 always may, the own
// engine when its program has a step over a line feed.
bool matchesAcrossLines(const CompiledMatcher& matcher);

// Whether the search treats the buffer as one text: multi_line is on and the
// matcher may match across a line terminator (PCRE2 always may).
bool searchesWholeBuffer(const CompiledMatcher& matcher, const SearchSettings& settings);

std::optional<uint64_t> findNul(std::string_view buffer, uint64_t from);

// The end of the last complete line before the read that brought in the NUL
// at `nul`, for a reader that first reads 3 bytes, then fills a 64 KiB buffer
// (doubled while a line fills it) keeping the incomplete last line.
uint64_t binaryStopPoint(std::string_view buffer, uint64_t nul);

}  // namespace prask::grep
