#include "store/kiln/kiln_merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "store/kiln/leb128.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

constexpr uint64_t kU32Limit = uint64_t{1} << 32;
constexpr uint32_t kBucketKeys = uint32_t{1} << kKeyBucketShift;
// Key ranges per thread, taken as threads come free: ranges of equal run
// bytes still differ in keys and entries.
constexpr size_t kRangesPerThread = 4;

// Keys of buckets [firstBucket, endBucket), of about a share of the run bytes.
struct KeyRange {
    uint32_t firstBucket = 0;
    uint32_t endBucket = 0;
};

// A run read entry by entry, from its first key of a range; `key` is the key
// of the entry at `at` once nextKey has read it.
struct RunCursor {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint32_t baseFile = 0;
    uint32_t key = 0;
    bool live = false;
};

void nextKey(RunCursor& cursor) {
    cursor.live = cursor.at != cursor.end;
    if (cursor.live) cursor.key += readLeb128(cursor.at);
}

// One run's list of a key. Trivial, so that room for entries stays untouched
// until they are written.
struct Entry {
    const uint8_t* tail;  // the deltas after the first, as the postings hold them
    uint32_t first;
    uint32_t last;
    uint32_t pairs;
    uint32_t tailBytes;
    uint32_t low;  // the key's bits below its bucket
};

Entry readEntry(RunCursor& cursor) {
    Entry entry;
    entry.low = cursor.key & (kBucketKeys - 1);
    entry.pairs = readLeb128(cursor.at);
    entry.first = cursor.baseFile + readLeb128(cursor.at);
    entry.last = entry.first;
    entry.tailBytes = 0;
    if (entry.pairs > 1) {
        entry.last += readLeb128(cursor.at);
        entry.tailBytes = readLeb128(cursor.at);
    }
    entry.tail = cursor.at;
    cursor.at += entry.tailBytes;
    nextKey(cursor);
    return entry;
}

// Each run that holds keys of the range, entered at its first one, in piece
// and run order.
std::vector<RunCursor> cursorsFor(std::span<const KilnPiece> pieces, KeyRange range) {
    std::vector<RunCursor> cursors;
    for (const KilnPiece& piece : pieces) {
        for (const KilnRun& run : piece.runs) {
            auto mark = std::ranges::lower_bound(run.marks, range.firstBucket, {}, &RunMark::bucket);
            if (mark == run.marks.end() || mark->bucket >= range.endBucket) continue;
            RunCursor& cursor = cursors.emplace_back();
            cursor.at = run.bytes.data() + mark->offset;
            cursor.end = run.bytes.data() + run.bytes.size();
            cursor.baseFile = run.baseFile;
            cursor.key = mark->keyBefore;
            nextKey(cursor);
        }
    }
    return cursors;
}

// Calls visit(entry) for every entry of the bucket, run by run: each key's
// entries come in file order. Leaves each cursor at its first later key.
template <typename Visit>
void forEachEntry(std::span<RunCursor> cursors, uint32_t bucket, Visit&& visit) {
    for (RunCursor& cursor : cursors) {
        while (cursor.live && cursor.key >> kKeyBucketShift == bucket) visit(readEntry(cursor));
    }
}

// The keys and list bytes of each bucket of the range, without writing them:
// a key's list is its entries' tails, each after the delta from the last file
// of the entry before (from 0 for the first).
void sizeRange(std::span<const KilnPiece> pieces, KeyRange range, std::span<uint64_t> bucketKeys,
               std::span<uint64_t> bucketBytes) {
    std::vector<RunCursor> cursors = cursorsFor(pieces, range);
    std::vector<uint32_t> lastFile(kBucketKeys);
    std::array<uint64_t, kBucketKeys / 64> present{};
    for (uint32_t bucket = range.firstBucket; bucket < range.endBucket; ++bucket) {
        uint64_t bytes = 0;
        forEachEntry(cursors, bucket, [&](const Entry& entry) {
            uint64_t& word = present[entry.low / 64];
            const uint64_t bit = uint64_t{1} << entry.low % 64;
            if ((word & bit) == 0) lastFile[entry.low] = 0;
            word |= bit;
            bytes += leb128Length(entry.first - lastFile[entry.low]) + entry.tailBytes;
            lastFile[entry.low] = entry.last;
        });
        uint64_t keys = 0;
        for (uint64_t& word : present) keys += std::popcount(std::exchange(word, 0));
        bucketKeys[bucket] = keys;
        bucketBytes[bucket] = bytes;
    }
}

// Where each bucket's lists start in the postings.
struct BucketStarts {
    std::vector<uint64_t> keys;
    std::vector<uint64_t> bytes;
};

// One thread's room for a bucket's entries in key order, sized at its first
// range for the largest bucket (an entry takes at least 3 run bytes) and
// touched only as far as buckets fill it.
struct BucketSort {
    HugePageVector<Entry> entries;
    HugePageVector<uint32_t> order;
    std::vector<uint32_t> positions;
};

// Writes the range's lists at their places: each bucket's entries gathered
// run by run, put in key order by a stable counting sort, then each key's
// entries joined.
void writeRange(std::span<const KilnPiece> pieces, KeyRange range, const BucketStarts& starts, uint64_t maxEntries,
                BucketSort& sort, TrigramPostings& postings) {
    if (sort.positions.empty()) {
        sort.entries.resize(maxEntries);
        sort.order.resize(maxEntries);
        sort.positions.resize(kBucketKeys + 1);
    }
    std::vector<RunCursor> cursors = cursorsFor(pieces, range);
    Entry* const entries = sort.entries.data();
    uint32_t* const order = sort.order.data();
    std::vector<uint32_t>& positions = sort.positions;
    for (uint32_t bucket = range.firstBucket; bucket < range.endBucket; ++bucket) {
        uint32_t count = 0;
        forEachEntry(cursors, bucket, [&](const Entry& entry) { entries[count++] = entry; });
        if (count == 0) continue;
        std::ranges::fill(positions, 0);
        for (uint32_t i = 0; i < count; ++i) ++positions[entries[i].low + 1];
        for (size_t low = 1; low < positions.size(); ++low) positions[low] += positions[low - 1];
        for (uint32_t i = 0; i < count; ++i) order[positions[entries[i].low]++] = i;

        uint64_t k = starts.keys[bucket];
        uint8_t* const bytes = postings.postingBytes.data();
        uint8_t* out = bytes + starts.bytes[bucket];
        for (uint32_t i = 0; i < count;) {
            const uint32_t low = entries[order[i]].low;
            postings.keys[k] = bucket << kKeyBucketShift | low;
            postings.offsets[k] = static_cast<uint32_t>(out - bytes);
            uint32_t pairs = 0;
            uint32_t previous = 0;
            for (; i < count && entries[order[i]].low == low; ++i) {
                const Entry& entry = entries[order[i]];
                out = writeLeb128(out, entry.first - previous);
                out = std::copy_n(entry.tail, entry.tailBytes, out);
                previous = entry.last;
                pairs += entry.pairs;
            }
            postings.counts[k++] = pairs;
        }
    }
}

// Run bytes per key bucket over all runs: the merge's work by bucket.
std::vector<uint64_t> runBytesByBucket(std::span<const KilnPiece> pieces) {
    std::vector<uint64_t> bytes(kKeyBuckets, 0);
    for (const KilnPiece& piece : pieces) {
        for (const KilnRun& run : piece.runs) {
            for (size_t m = 0; m < run.marks.size(); ++m) {
                const uint64_t end = m + 1 < run.marks.size() ? run.marks[m + 1].offset : run.bytes.size();
                bytes[run.marks[m].bucket] += end - run.marks[m].offset;
            }
        }
    }
    return bytes;
}

// `count` ranges of about equal run bytes, cut at bucket edges.
std::vector<KeyRange> splitKeys(std::span<const uint64_t> bytes, size_t count) {
    uint64_t total = 0;
    for (uint64_t b : bytes) total += b;
    std::vector<KeyRange> ranges;
    uint32_t first = 0;
    uint64_t sum = 0;
    for (uint32_t b = 0; b < kKeyBuckets; ++b) {
        sum += bytes[b];
        if (ranges.size() + 1 < count && sum * count >= total * (ranges.size() + 1)) {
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

    threads = std::max<size_t>(threads, 1);
    const std::vector<uint64_t> runBytes = runBytesByBucket(pieces);
    const std::vector<KeyRange> ranges = splitKeys(runBytes, threads == 1 ? 1 : threads * kRangesPerThread);
    // A range that runs out of memory, on whichever thread, throws here, so
    // the kiln falls back as for a failure on the calling thread.
    BucketStarts starts{std::vector<uint64_t>(kKeyBuckets), std::vector<uint64_t>(kKeyBuckets)};
    runParallelTasks(ranges.size(), threads,
                     [&](size_t r) { sizeRange(pieces, ranges[r], starts.keys, starts.bytes); });
    uint64_t keys = 0;
    uint64_t bytes = 0;
    for (size_t b = 0; b < kKeyBuckets; ++b) {
        keys += std::exchange(starts.keys[b], keys);
        bytes += std::exchange(starts.bytes[b], bytes);
    }
    if (bytes >= kU32Limit) return unusable(fileCount);

    // Sized exactly and written in place by the threads, each faulting in the
    // pages of its own ranges.
    TrigramPostings postings;
    postings.fileCount = fileCount;
    postings.pairCount = static_cast<uint32_t>(pairTotal);
    postings.keys.resize(keys);
    postings.offsets.resize(keys);
    postings.counts.resize(keys);
    postings.postingBytes.resize(bytes);
    const uint64_t maxEntries = std::ranges::max(runBytes) / 3;
    std::vector<BucketSort> sorts(threads);
    runParallelTasks(ranges.size(), threads, [&](size_t r, size_t worker) {
        writeRange(pieces, ranges[r], starts, maxEntries, sorts[worker], postings);
    });
    return postings;
}

}  // namespace prask::store
