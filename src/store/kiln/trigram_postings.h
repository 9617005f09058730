// The trigram postings of an engine: for every trigram key that occurs in the
// indexed bytes, the ascending ids of the files holding it.
#pragma once

#include <cstdint>

#include "store/kiln/huge_page_vector.h"

namespace prask::store {

// Key k's list runs from offsets[k] to offsets[k + 1] (the last to the end of
// postingBytes) and holds counts[k] unsigned LEB128 varints: the first id,
// then each id's difference to the one before. On huge pages: a large tree's
// lists take a hundred MiB and more, which small pages fault in one by one.
struct TrigramPostings {
    HugePageVector<uint32_t> keys;  // ascending, distinct
    HugePageVector<uint32_t> offsets;
    HugePageVector<uint32_t> counts;
    HugePageVector<uint8_t> postingBytes;
    uint32_t fileCount = 0;  // every id is below it
    uint32_t pairCount = 0;  // the sum of counts
    // Clear when the pairs or the list bytes would pass what u32 counts and
    // offsets hold: the lists are then left empty and mean nothing, and
    // searches read every file.
    bool usable = true;
};

}  // namespace prask::store
