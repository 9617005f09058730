#include "store/kiln/kiln_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "store/kiln/leb128.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

constexpr uint64_t kU32Limit = uint64_t{1} << 32;

struct RunCursor {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint32_t keyLimit = 0;  // the first key past the cursor's range
    uint32_t baseFile = 0;
    uint32_t key = 0;
    uint32_t pairs = 0;  // of the current key
};

bool readHead(RunCursor& cursor) {
    if (cursor.at == cursor.end) return false;
    cursor.key += readLeb128(cursor.at);
    cursor.pairs = readLeb128(cursor.at);
    return cursor.key < cursor.keyLimit;
}

// Keys of buckets [firstBucket, endBucket).
struct KeyRange {
    uint32_t firstBucket = 0;
    uint32_t endBucket = 0;
};

// The lists of one key range; offsets from the range's own first byte.
struct RangeLists {
    std::vector<uint32_t> keys;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> counts;
    std::vector<uint8_t> bytes;
};

// Each run entered at its first key of the range, in piece and run order.
std::vector<RunCursor> cursorsFor(std::span<const KilnPiece> pieces, KeyRange range) {
    std::vector<RunCursor> cursors;
    const uint32_t keyLimit = range.endBucket << kKeyBucketShift;
    for (const KilnPiece& piece : pieces) {
        for (const KilnRun& run : piece.runs) {
            auto mark = std::ranges::lower_bound(run.marks, range.firstBucket, {}, &RunMark::bucket);
            if (mark == run.marks.end() || mark->bucket >= range.endBucket) continue;
            cursors.push_back({run.bytes.data() + mark->offset, run.bytes.data() + run.bytes.size(), keyLimit,
                               run.baseFile, mark->keyBefore, 0});
        }
    }
    return cursors;
}

RangeLists mergeRange(std::span<const KilnPiece> pieces, KeyRange range) {
    std::vector<RunCursor> cursors = cursorsFor(pieces, range);
    // Ordered by key, then cursor order: equal keys are drained piece by
    // piece, run by run, which keeps each key's ids ascending.
    using Head = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (uint32_t i = 0; i < cursors.size(); ++i) {
        if (readHead(cursors[i])) heads.emplace(cursors[i].key, i);
    }
    RangeLists lists;
    while (!heads.empty()) {
        const uint32_t key = heads.top().first;
        lists.keys.push_back(key);
        lists.offsets.push_back(lists.bytes.size());
        uint32_t written = 0;
        uint32_t previous = 0;
        while (!heads.empty() && heads.top().first == key) {
            const uint32_t index = heads.top().second;
            RunCursor& cursor = cursors[index];
            heads.pop();
            uint32_t file = cursor.baseFile;
            for (uint32_t j = 0; j < cursor.pairs; ++j) {
                file += readLeb128(cursor.at);
                appendLeb128(lists.bytes, file - previous);
                previous = file;
                ++written;
            }
            if (readHead(cursor)) heads.emplace(cursor.key, index);
        }
        lists.counts.push_back(written);
    }
    return lists;
}

// Ranges of about equal pairs, cut at bucket edges.
std::vector<KeyRange> splitKeys(std::span<const KilnPiece> pieces, uint64_t pairTotal, size_t threads) {
    std::vector<uint64_t> pairs(kKeyBuckets, 0);
    for (const KilnPiece& piece : pieces) {
        for (size_t b = 0; b < piece.bucketPairs.size(); ++b) pairs[b] += piece.bucketPairs[b];
    }
    std::vector<KeyRange> ranges;
    uint32_t first = 0;
    uint64_t sum = 0;
    for (uint32_t b = 0; b < kKeyBuckets; ++b) {
        sum += pairs[b];
        if (ranges.size() + 1 < threads && sum * threads >= pairTotal * (ranges.size() + 1)) {
            ranges.push_back({first, b + 1});
            first = b + 1;
        }
    }
    ranges.push_back({first, static_cast<uint32_t>(kKeyBuckets)});
    return ranges;
}

TrigramPostings unusable(uint32_t fileCount) {
    TrigramPostings postings;
    postings.fileCount = fileCount;
    postings.usable = false;
    return postings;
}

}  // namespace

TrigramPostings mergeKilnRuns(std::span<const KilnPiece> pieces, uint32_t fileCount, size_t threads) {
    // Checked before anything is sized: counts and offsets are u32.
    uint64_t pairTotal = 0;
    for (const KilnPiece& piece : pieces) pairTotal += piece.pairTotal;
    if (pairTotal >= kU32Limit) return unusable(fileCount);

    const std::vector<KeyRange> ranges = splitKeys(pieces, pairTotal, std::max<size_t>(threads, 1));
    std::vector<RangeLists> lists(ranges.size());
    // A range that runs out of memory, on whichever thread, throws here, so
    // the kiln falls back as for a failure on the calling thread.
    runParallelTasks(ranges.size(), ranges.size(), [&](size_t r) { lists[r] = mergeRange(pieces, ranges[r]); });

    uint64_t keys = 0;
    uint64_t bytes = 0;
    for (const RangeLists& range : lists) {
        keys += range.keys.size();
        bytes += range.bytes.size();
    }
    if (bytes >= kU32Limit) return unusable(fileCount);
    TrigramPostings postings;
    postings.fileCount = fileCount;
    postings.pairCount = static_cast<uint32_t>(pairTotal);
    postings.keys.reserve(keys);
    postings.offsets.reserve(keys);
    postings.counts.reserve(keys);
    postings.postingBytes.reserve(bytes);
    for (RangeLists& range : lists) {
        const uint64_t base = postings.postingBytes.size();
        postings.keys.insert(postings.keys.end(), range.keys.begin(), range.keys.end());
        for (uint64_t offset : range.offsets) postings.offsets.push_back(static_cast<uint32_t>(base + offset));
        postings.counts.insert(postings.counts.end(), range.counts.begin(), range.counts.end());
        postings.postingBytes.insert(postings.postingBytes.end(), range.bytes.begin(), range.bytes.end());
        range = RangeLists{};
    }
    return postings;
}

}  // namespace prask::store
