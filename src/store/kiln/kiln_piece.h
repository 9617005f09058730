// One piece of the kiln: a range of files turned into sorted, compressed runs
// of (key, file) pairs, never holding more than two buffers of pairCap pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// For each distinct key of the run, ascending: LEB128(key - previous key,
// from 0), LEB128(pair count n), then n file deltas, the first from baseFile,
// each later one from the file before.
struct KilnRun {
    std::vector<uint8_t> bytes;
    uint32_t baseFile = 0;
    uint32_t pairCount = 0;
    std::vector<RunMark> marks;  // one per bucket the run holds keys of, ascending
};

struct KilnPiece {
    uint32_t firstFile = 0;
    uint32_t endFile = 0;  // the range [firstFile, endFile)
    uint64_t pairCap = 0;
    std::vector<KilnRun> runs;
    uint64_t pairTotal = 0;
    std::vector<uint64_t> bucketPairs;  // pairs per key bucket, for the merge's split
    bool failed = false;  // an allocation failed; the runs are incomplete
};

// The pairs a piece buffers for w pieces: 96 MiB of pairs over both buffers
// of all pieces, each between 32,768 and 2,097,152 pairs.
uint64_t kilnPairCap(uint64_t workers);

// Fills piece.runs from the files of its range; reports failure only through
// piece.failed.
void kilnBuildPiece(KilnPiece& piece, std::span<const std::string_view> contents);

}  // namespace prask::store
