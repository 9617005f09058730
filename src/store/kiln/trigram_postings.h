// The trigram postings of an engine: for every trigram key that occurs in the
// indexed bytes, the ascending ids of the files holding it.
#pragma once

#include <cstdint>
#include <vector>

namespace prask::store {

// Key k's list runs from offsets[k] to offsets[k + 1] (the last to the end of
// postingBytes) and holds counts[k] unsigned LEB128 varints: the first id,
// then each id's difference to the one before.
struct TrigramPostings {
    std::vector<uint32_t> keys;  // ascending, distinct
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    std::vector<uint8_t> postingBytes;
    uint32_t fileCount = 0;  // every id is below it
    uint32_t pairCount = 0;  // the sum of counts
    // Clear when the pairs or the list bytes would pass what u32 counts and
    // offsets hold: the lists are then left empty and mean nothing, and
    // searches read every file.
    bool usable = true;
};

}  // namespace prask::store
