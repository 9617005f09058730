// The probe plan of a needle for the substring search: which two of its bytes
// to look for first, chosen from the byte statistics of typical text.
#pragma once

#include <string_view>

#include "pattern/forms/compiled_forms.h"

namespace prask {

// Of the (up to six) needle offsets whose bytes rank lowest, the pair with the
// lowest rank sum plus class-pair adjustment; on ties the wider pair. pos1 is
// the offset with the strictly less frequent byte (else the lower offset). A
// one-byte needle has no pair: {0, 0, INT32_MAX}. The needle must not be empty.
PairChoice pickRareBytePair(std::string_view needle);

// The plan findSubstring uses: pickRareBytePair with first_is_rare computed.
BytePair defaultBytePair(std::string_view needle);

}  // namespace prask
