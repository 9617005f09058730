// Cheap questions asked of a buffer before it is read whole or printed: does
// the first chunk of a file hold a match (proving one is enough to list the
// file), does a buffer hold any of the pattern's required literals (proving
// none lets the caller skip it). Buffers of 16 MiB and more are probed for
// literals on several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "pattern/forms/compiled_forms.h"
#include "search/search_scratch.h"

namespace prask::grep {

inline constexpr uint64_t kParallelProbeBytes = 16 * 1024 * 1024;
inline constexpr uint64_t kProbeWindowBytes = 1024 * 1024;

// The pattern's single required literal and how to search it.
struct ProbeConfig {
    std::string_view needle;
    BytePair pair_plan;
    bool use_pair = false;
    bool caseless = false;  // needle is ASCII lower case, searched ignoring case
    bool present = false;
};

// What the first-chunk probe reads of the walk.
struct ProbeSetup {
    const SearchSettings* settings = nullptr;
    const CompiledMatcher* matcher = nullptr;
    ProbeConfig probe;
    std::span<const std::string> required_literals;
    // A buffer holding the needle, or any required literal, matches.
    bool probe_exact = false;
};

// A worker's scratch for probing, made on first use and kept.
struct ProbeScratch {
    std::optional<SearchScratch> scratch;
    bool made = false;
};

struct ProbeResult {
    uint64_t scanned = 0;  // leading bytes covered, a skipped byte-order mark included
    bool found = false;    // a match is proven
};

// Whether the chunk's complete lines (all of it when a multi-line pattern can
// cross lines) hold a match. Proves nothing for settings under which a line
// with a match is not what lists a file: inverted matching, whole words,
// CRLF or NUL-terminated lines.
ProbeResult probeHasMatch(const ProbeSetup& setup, ProbeScratch& scratch, std::string_view chunk);

// Whether the matcher matches anywhere in the buffer; empty: no.
bool isMatchWholeBuffer(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view buffer);

// Whether the buffer holds any of the literals (an empty literal: always).
bool containsAnyLiteral(std::string_view buffer, std::span<const std::string_view> literals);

// Whether a buffer without `literal` (one that every match holds) holds no
// match. Under crlf a match is looked for with the CR of each CR LF taken
// out, so the literal's line feeds may stand as CR LF in the buffer.
bool absenceProvesNoMatch(const SearchSettings& settings, std::string_view literal);

// The same answer, for buffers of 16 MiB and more split over up to one thread
// per processor. Caseless: the first literal, ASCII lower case, ignoring case;
// a pair plan is used for a single literal.
bool probeLiteralsParallel(std::string_view buffer, std::span<const std::string_view> literals, bool caseless,
                           std::optional<BytePair> pair_plan);

}  // namespace prask::grep
