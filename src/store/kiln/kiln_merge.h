// The kiln's last step: the runs of every piece merged into the final lists.
#pragma once

#include <cstddef>
#include <span>

#include "store/kiln/kiln_piece.h"
#include "store/kiln/trigram_postings.h"

namespace prask::store {

// The pieces cover ascending, disjoint file ranges in order, so each key's ids
// come out ascending. Up to `threads` threads (the calling one included) take
// ranges of keys of about equal run bytes, first to size each bucket's lists,
// then to write them in place: the same bytes for any count. Past 2^32 pairs
// or 2^32 list bytes the postings are marked unusable instead of wrapping.
// Throws std::bad_alloc.
TrigramPostings mergeKilnRuns(std::span<const KilnPiece> pieces, uint32_t fileCount, size_t threads);

}  // namespace prask::store
