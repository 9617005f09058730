// The kiln's last step: the runs of every piece merged into the final lists.
#pragma once

#include <span>

#include "store/kiln_piece.h"
#include "store/trigram_postings.h"

namespace prask::store {

// The pieces cover ascending, disjoint file ranges in order, so each key's ids
// come out ascending. Past 2^32 pairs or 2^32 list bytes the postings are
// marked unusable instead of wrapping. Throws std::bad_alloc.
TrigramPostings mergeKilnRuns(std::span<const KilnPiece> pieces, uint32_t fileCount);

}  // namespace prask::store
