// One piece of the kiln: a range of files turned into sorted, compressed runs
// of (key, file) pairs by a worker that never holds more than two buffers of
// pairCap pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "store/kiln/huge_page_vector.h"
#include "store/kiln/run_store.h"

namespace prask::store {

// Keys fall into buckets by their top 12 bits: the merge splits the key space
// between its threads at bucket edges.
inline constexpr int kKeyBucketShift = 12;
inline constexpr size_t kKeyBuckets = size_t{1} << (24 - kKeyBucketShift);

// Where a run's first key of a bucket is encoded, and the key before it (the
// base of its delta): the merge of a key range enters the run there.
struct RunMark {
    uint32_t bucket = 0;
    uint32_t offset = 0;
    uint32_t keyBefore = 0;
};

// For each distinct key of the run, ascending, an entry: LEB128(key -
// previous key, from 0), LEB128(pair count n), LEB128(first file - baseFile);
// when n > 1, LEB128(last file - first file), LEB128(tail bytes) and the tail:
// the n - 1 deltas from each file to the one before, as the postings hold
// them, so the merge copies them. Both spans point into the store of the
// worker that wrote the run.
struct KilnRun {
    std::span<const uint8_t> bytes;
    std::span<const RunMark> marks;  // one per bucket the run holds keys of, ascending
    uint32_t baseFile = 0;
};

struct KilnPiece {
    uint32_t firstFile = 0;
    uint32_t endFile = 0;  // the range [firstFile, endFile)
    std::vector<KilnRun> runs;
    uint64_t pairTotal = 0;
    bool failed = false;  // an allocation failed; the runs are incomplete
};

struct KilnPair {
    uint32_t key;
    uint32_t file;
};

// One thread's buffers, allocated at its first piece and never regrown, and
// the store of every run it writes, which must outlive the merge.
struct KilnWorker {
    // Runs of at most pairCap pairs (at least 1), from files of at most
    // longestFile bytes.
    KilnWorker(uint64_t pairCap, uint64_t longestFile) : pairCap(pairCap), longestFile(longestFile) {}

    // Frees the buffers once the worker's pieces are built; the runs stay.
    void dropBuffers() {
        pairs = HugePageVector<KilnPair>();
        scratch = HugePageVector<KilnPair>();
        keys = HugePageVector<uint32_t>();
        seen = HugePageVector<uint64_t>();
        marks = std::vector<RunMark>();
    }

    uint64_t pairCap;
    uint64_t longestFile;
    HugePageVector<KilnPair> pairs;
    HugePageVector<KilnPair> scratch;
    HugePageVector<uint32_t> keys;    // one file's distinct keys
    HugePageVector<uint64_t> seen;    // a bit per key, clear between files
    std::vector<RunMark> marks;       // the marks of the run being written
    RunStore store;
};

// The pairs a piece buffers for w workers: 96 MiB of pairs over both buffers
// of all workers, each between 32,768 and 2,097,152 pairs.
uint64_t kilnPairCap(uint64_t workers);

// Fills piece.runs from the files of its range; reports failure only through
// piece.failed.
void kilnBuildPiece(KilnWorker& worker, KilnPiece& piece, std::span<const std::string_view> contents);

}  // namespace prask::store
