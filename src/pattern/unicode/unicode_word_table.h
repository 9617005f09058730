// The Unicode word characters: \w of Unicode Technical Standard #18, Annex C, for Unicode 16.0 (Alphabetic, the
// Mark categories, Decimal_Number, Connector_Punctuation and Join_Control). The regex parser's Unicode '\w' and
// the search runtime's word tests read the same table.
#pragma once

#include <cstdint>
#include <span>

#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/unicode_data.h"

namespace prask {

// UnicodeWordTable: 796 sorted, disjoint ranges, 144,667 code points, from U+0030..U+0039 to U+E0100..U+E01EF.
inline std::span<const CodePointRange> unicodeWordTable() { return unicode_data::kWordRanges; }

// Whether a code point is a Unicode word character. Below 0x80 the table holds exactly the ASCII letters, digits
// and '_'. Bisection over the table: at most 10 steps.
inline bool isUnicodeWordChar(uint32_t code_point) { return rangesContain(unicode_data::kWordRanges, code_point); }

}  // namespace prask
