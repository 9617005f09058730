// Filling a ClassRunRecord from a class: the vector form of its byte members,
// the two-byte lookup and the code point ranges.
#pragma once

#include <span>

#include "pattern/forms/compiled_forms.h"

namespace prask {

// `bytes` is the whole class when byte_exact, else its ASCII members and
// `ranges` the code points (empty: not known). Up to four maximal runs of
// member bytes become range vectors, a fifth switches to nibble tables. Ranges
// that reach into the surrogate block make the ranges unknown. exact, lazy and
// max_count are left for the caller (not exact, unbounded). The two-byte map
// always comes from `ranges`.
ClassRunRecord makeClassRunRecord(const ByteSet& bytes, std::span<const CodePointRange> ranges, bool byte_exact,
                                  uint32_t min_len);

}  // namespace prask
