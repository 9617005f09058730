// The bitvectors of the codex index: plain words with a rank directory, or RRR
// (63-bit blocks stored as a 6-bit class and an enumerative offset) with
// superblock directories. Both answer rank and bit tests without scanning:
//   plain: one directory entry, at most eight words;
//   RRR:   one superblock entry, at most fifteen classes (two per table step)
//          and one block offset, decoded in at most 63 steps.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "common/error.h"
#include "common/page_memory.h"
#include "provenance/byte_cursor.h"

namespace prask {

enum class BitvectorKind : uint8_t { Plain = 0, Rrr = 1 };

// The two directories of an RRR superblock side by side: a rank reads both,
// and they then share a cache line.
struct SuperblockEntry {
    uint64_t ones = 0;         // 1 bits before the superblock
    uint64_t offset_bits = 0;  // offset bits before the superblock
};

struct Bitvector {
    BitvectorKind kind = BitvectorKind::Plain;
    uint64_t bit_length = 0;
    // The word streams are read in place from the shelf's bytes, which the
    // loaded shelf keeps. Plain: bit i is bit i mod 64 of word i div 64; one
    // spare word at the end.
    UnalignedArray<uint64_t> words;
    // The directories are built at load time and can be large: they live on
    // huge pages (see page_memory.h) instead of faulting in page by page.
    // Plain: entry j counts the 1 bits of words 0 to 8j - 1.
    std::pmr::vector<uint64_t> rank_directory{hugePageMemory()};
    // RRR: the packed 6-bit classes and the packed offsets, each stream with one
    // spare word, so that a read straddling two words never leaves the stream.
    UnalignedArray<uint64_t> classes;
    UnalignedArray<uint64_t> offsets;
    // RRR, per superblock of 16 blocks: 1 bits and offset bits before it.
    std::pmr::vector<SuperblockEntry> superblocks{hugePageMemory()};
};

struct RrrBlock {
    uint64_t offset = 0;
    uint64_t ones_before = 0;
    uint8_t block_class = 0;
};

// Reads one bitvector record, checks every count against the bytes left and
// the stream sizes against the bit length, and builds the directories. The
// word streams stay in the cursor's bytes. Corrupt on any violation;
// OutOfMemory when the directories cannot be allocated.
Result<Bitvector> readBitvector(ByteCursor& cursor);

// readBitvector in two steps, so that the directories of many bitvectors can
// be built on several threads: the record's own checks against the bytes,
// taking its streams; then the checks of the streams against each other and
// the directories (Corrupt, or OutOfMemory when they cannot be allocated).
Result<Bitvector> readBitvectorRecord(ByteCursor& cursor);
Error buildDirectories(Bitvector& bits);

// The bytes of a bitvector's directories, as prepareDirectories takes them.
uint64_t directoryBytes(const Bitvector& bits);

// Puts the (still empty) directories into `memory` with their whole size
// reserved, so that buildDirectories allocates nothing and writes each entry
// once. The directories of a whole index then share one block of memory
// instead of faulting in heap pages one by one. Throws std::bad_alloc.
void prepareDirectories(Bitvector& bits, std::pmr::memory_resource* memory);

// 1 bits among bits 0 to i - 1; requires i <= bit_length.
uint64_t rankOnes(const Bitvector& bits, uint64_t i);

// Bit i; requires i < bit_length.
bool testBit(const Bitvector& bits, uint64_t i);

// Bit i and the 1 bits before it, from one read of its block (i < bit_length).
struct BitAndRank {
    bool bit = false;
    uint64_t ones_before = 0;
};
BitAndRank testBitAndRank(const Bitvector& bits, uint64_t i);

// rankOnes of two positions i <= j (both <= bit_length); when they share a
// block, it is read once. The two ends of a narrow row interval mostly do.
struct RankPair {
    uint64_t lo = 0;
    uint64_t hi = 0;
};
RankPair rankOnesPair(const Bitvector& bits, uint64_t i, uint64_t j);

// rankOnes in stages, so that one thread can keep many ranks in flight: a
// large index is seldom in cache, and each stage waits on memory that the
// one before can prefetch. prefetchRank asks for the directory entry and the
// classes (or the plain words); beginRank reads them, sums the classes and
// asks for the block's offset; finishRank decodes it. rankOnes(bits, i) is
// finishRank(bits, beginRank(bits, i)).
struct RankProbe {
    uint64_t ones = 0;             // the rank, or the 1 bits before the block
    uint64_t offset_position = 0;  // of the block's offset in its stream
    uint8_t block_class = 0;
    uint8_t in_block = 0;  // position of i in its block
    bool pending = false;  // the block's offset is still to be decoded
    bool bit = false;      // bit i, when nothing is pending (bit probes only)
};
void prefetchRank(const Bitvector& bits, uint64_t i);
RankProbe beginRank(const Bitvector& bits, uint64_t i);
uint64_t finishRank(const Bitvector& bits, const RankProbe& probe);

// Both ranks of i <= j from the probe of i alone, when the bitvector is RRR,
// i is not at the start of its block and j lies in the same block: the ends
// of a narrow row interval mostly do, and the block is then read once.
RankPair finishRankPair(const Bitvector& bits, const RankProbe& probe, uint64_t j);

// testBitAndRank in the same stages (i < bit_length); prefetchRank serves
// for its first.
RankProbe beginBitAndRank(const Bitvector& bits, uint64_t i);
BitAndRank finishBitAndRank(const Bitvector& bits, const RankProbe& probe);

// Offset, 1 bits before, and class of RRR block k; requires k < block count.
RrrBlock readRrrBlock(const Bitvector& bits, uint64_t k);

// The number of 63-bit blocks that hold `bit_length` bits.
constexpr uint64_t rrrBlockCount(uint64_t bit_length) { return bit_length / 63 + (bit_length % 63 != 0); }

}  // namespace prask
