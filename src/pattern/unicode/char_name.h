// Unicode 16.0 character names, for '\N{NAME}': the names and formal name aliases of the database (BEL, LINE
// FEED, ZWJ, NBSP, ...), the CJK unified and Tangut ideographs by number, and the Hangul syllables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// No name or alias is longer.
inline constexpr size_t kMaxCharNameLength = 88;

// The code point a name stands for, or none. ASCII a-z count as A-Z; nothing else is changed, so blanks, '-' and
// '_' must stand as in the name ("latin small letter a" is U+0061, "LATIN_SMALL_LETTER_A" nothing). An empty
// name or one longer than kMaxCharNameLength finds nothing. Allocates nothing.
//
// Cost: a binary search over the group heads of the name table, then at most 32 names decoded in sequence.
std::optional<uint32_t> lookupCharName(std::string_view name);

}  // namespace prask
