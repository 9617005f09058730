// Searchers for the leftmost place where any of several literals begins:
// Teddy (nibble fingerprints of the first two bytes, 16 offsets per step),
// Aho-Corasick, one search per literal, and the dispatch over a LiteralSet
// that the pattern compiler stores as a prefilter.
//
// They return the offset of the leftmost occurrence start of any literal at or
// after the start offset, or nothing; which literal matched is not reported.
// None of them allocates or fails.
#pragma once

#include <optional>
#include <string_view>

#include "pattern/forms/compiled_forms.h"
#include "search/substring.h"

namespace prask {

Position findTeddy(const TeddySet& teddy, std::string_view haystack, uint64_t start);

// Teddy for 2 to 8 literals of at least 2 bytes, one substring search per
// literal otherwise; an empty literal is found at the start.
Position findAnyLiteral(std::string_view haystack, uint64_t start, LiteralList literals);

// The leftmost hit of the set's literals in the whole haystack. A stored plan is
// used as it is (no calibration here).
Position findPrefilterHit(const LiteralSet& set, std::string_view haystack);

}  // namespace prask
