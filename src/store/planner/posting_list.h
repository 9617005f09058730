// The read side of the trigram postings: one key's list, decoded with full
// validation, and the candidate files of one literal.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "store/kiln/trigram_postings.h"

namespace prask::store {

// Writes key index k's ids into `out` (room for `capacity`) and returns their
// count. Corrupt when any check fails: bounds, varint forms, zero or
// overflowing differences, ids at or past the file count, the count.
Result<uint64_t> decodePostingList(const TrigramPostings& postings, uint64_t k, uint32_t* out, uint64_t capacity);

// A long literal is intersected over its rarest few lists only, and not on
// when few ids remain and the next list is long (decoding it costs more than
// reading those files): the result may then hold files without the literal,
// never lack one that holds it.
inline constexpr uint64_t kIntersectListCap = 8;
inline constexpr uint64_t kIntersectFloor = 16;
inline constexpr uint64_t kLongList = 4096;

// Every file holding all trigrams of the literal, ascending (a superset when
// the intersection stopped early). NeedleTooShort below 3 bytes; Corrupt from
// decoding. `scratch` is reused across calls.
Result<std::vector<uint32_t>> literalCandidates(const TrigramPostings& postings, std::string_view literal,
                                                std::vector<uint32_t>& scratch);

}  // namespace prask::store
