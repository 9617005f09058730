/*
 * Merges the sorted runs of several pieces into one set of posting lists. A cursor per run holds
 * the run's current key and pair count, and a heap picks the lowest key among them. The pairs of
 * that key are copied out with their differences recomputed, then each drained cursor reads its
 * next head and goes back on the heap. A total too large for u32 ends the merge with empty,
 * unusable postings.
 */
#include "store/kiln_merge.h"

#include <cstdint>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "store/leb128.h"

namespace prask::store {
namespace {

constexpr uint64_t kU32Limit = uint64_t{1} << 32;

// A run is read as groups: a key difference, a pair count, then that many file differences. While
// a cursor's key is on the heap, `at` stands just past the pair count.
struct RunCursor {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint32_t baseFile = 0;
    uint32_t key = 0;
    uint32_t pairs = 0;  // of the current key
};

bool readHead(RunCursor& cursor) {
    if (cursor.at == cursor.end) return false;
    // Keys are stored as differences too; the first adds to 0.
    cursor.key += readLeb128(cursor.at);
    cursor.pairs = readLeb128(cursor.at);
    return true;
}

TrigramPostings unusable(uint32_t fileCount) {
    TrigramPostings postings;
    postings.fileCount = fileCount;
    postings.usable = false;
    return postings;
}

}  // namespace

TrigramPostings mergeKilnRuns(std::span<const KilnPiece> pieces, uint32_t fileCount) {
    // Checked before anything is sized: counts and offsets are u32.
    uint64_t pairTotal = 0;
    size_t runCount = 0;
    for (const KilnPiece& piece : pieces) {
        pairTotal += piece.pairTotal;
        runCount += piece.runs.size();
    }
    if (pairTotal >= kU32Limit) return unusable(fileCount);

    std::vector<RunCursor> cursors;
    cursors.reserve(runCount);
    for (const KilnPiece& piece : pieces) {
        for (const KilnRun& run : piece.runs) {
            cursors.push_back({run.bytes.data(), run.bytes.data() + run.bytes.size(), run.baseFile, 0, 0});
        }
    }
    // Ordered by key, then cursor order: equal keys are drained piece by
    // piece, run by run, which keeps each key's ids ascending.
    using Head = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (uint32_t i = 0; i < cursors.size(); ++i) {
        if (readHead(cursors[i])) heads.emplace(cursors[i].key, i);
    }

    TrigramPostings postings;
    postings.fileCount = fileCount;
    postings.pairCount = static_cast<uint32_t>(pairTotal);
    while (!heads.empty()) {
        const uint32_t key = heads.top().first;
        if (postings.postingBytes.size() >= kU32Limit) return unusable(fileCount);
        postings.keys.push_back(key);
        postings.offsets.push_back(static_cast<uint32_t>(postings.postingBytes.size()));
        uint32_t written = 0;
        uint32_t previous = 0;
        while (!heads.empty() && heads.top().first == key) {
            RunCursor& cursor = cursors[heads.top().second];
            // Read before the pop, after which top() is another entry.
            const uint32_t index = heads.top().second;
            heads.pop();
            // Ids in a run are relative to its baseFile, and their differences restart with each
            // key.
            uint32_t file = cursor.baseFile;
            for (uint32_t j = 0; j < cursor.pairs; ++j) {
                file += readLeb128(cursor.at);
                // `previous` carries over from run to run: ids 3 and 5 from a run with base 0,
                // then 102 from one with base 100, are written as 3, 2, 97.
                appendLeb128(postings.postingBytes, file - previous);
                previous = file;
                ++written;
            }
            if (readHead(cursor)) heads.emplace(cursor.key, index);
        }
        postings.counts.push_back(written);
    }
    // The loop tests the size before a key's bytes are appended, so the last key's bytes are
    // tested here.
    if (postings.postingBytes.size() > std::numeric_limits<uint32_t>::max()) return unusable(fileCount);
    postings.keys.shrink_to_fit();
    postings.offsets.shrink_to_fit();
    postings.counts.shrink_to_fit();
    postings.postingBytes.shrink_to_fit();
    return postings;
}

}  // namespace prask::store
