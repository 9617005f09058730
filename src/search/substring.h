// Single-needle searchers: one byte, a substring probed at two well-chosen
// needle bytes, the choice of those bytes from built-in byte statistics, their
// calibration on a sample of a large haystack, and an ASCII case-insensitive
// search.
//
// Every searcher takes a start offset and returns the offset of the first
// occurrence that begins at or after it, or nothing; a start past the end finds
// nothing, an empty needle is found at the start when start <= size. None of
// them allocates or fails. 128-bit SIMD only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pattern/forms/compiled_forms.h"
#include "search/verify_candidate.h"

namespace prask {

using Position = std::optional<uint64_t>;

Position findByte(std::string_view haystack, uint64_t start, uint8_t byte);

// How many times the byte occurs in the text, 16 bytes at a time.
uint64_t countByte(std::string_view text, uint8_t byte);

// The start of the line that holds `offset`: just after the last '\n' before
// it, or 0.
uint64_t lineStartOf(std::string_view haystack, uint64_t offset);

// The end of the line that holds `offset` (<= the size): the first '\n' at or
// after it, or the size.
uint64_t lineEndOf(std::string_view haystack, uint64_t offset);

// Chooses its probe pair anew on every call that has room for a 64-candidate block.
Position findSubstring(std::string_view haystack, uint64_t start, std::string_view needle);

Position findSubstringWithPair(std::string_view haystack, uint64_t start, std::string_view needle,
                               BytePair plan);

// The plan to use on this haystack: the given one, or on haystacks of at least
// min(n, 16) MiB a pair with clearly fewer co-hits in a 256-window sample.
// ZODE_NO_CALIBRATE (read once per process) turns this off.
BytePair calibrateBytePair(std::string_view haystack, std::string_view needle, BytePair plan);

// The needle must be ASCII lower case; haystack bytes 'A'-'Z' are lowered
// before comparing, every other byte compares exactly.
Position findSubstringNoCase(std::string_view haystack, uint64_t start, std::string_view needle);

// The first occurrence of a compiled needle, by the searcher its record asks for.
Position findNeedle(const NeedleRecord& needle, std::string_view haystack, uint64_t start);

}  // namespace prask
