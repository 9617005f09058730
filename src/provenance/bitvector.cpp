#include "provenance/bitvector.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "provenance/rrr_tables.h"

namespace prask {
namespace {

// `width` (1 to 64) bits of a packed stream from bit `position` on. The caller
// guarantees that the bits lie inside the stream; the spare word at the end of
// every stream makes the second word of a straddling read exist.
uint64_t readBits(const UnalignedArray<uint64_t>& words, uint64_t position, unsigned width) {
    const uint64_t word = position / 64;
    const unsigned shift = position % 64;
    uint64_t value = words[word] >> shift;
    if (shift + width > 64) value |= words[word + 1] << (64 - shift);
    return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
}

unsigned blockClass(const Bitvector& bits, uint64_t k) {
    return static_cast<unsigned>(readBits(bits.classes, k * kRrrClassBits, kRrrClassBits));
}

// Two adjacent classes as one 12-bit table index.
unsigned classPair(const Bitvector& bits, uint64_t k) {
    return static_cast<unsigned>(readBits(bits.classes, k * kRrrClassBits, 2 * kRrrClassBits));
}

// Where block k starts: the 1 bits and the offset-stream bits of all blocks
// before it, summed from its superblock's entry two classes per table step.
struct BlockStart {
    uint64_t ones_before;
    uint64_t offset_position;
};

BlockStart walkToBlock(const Bitvector& bits, uint64_t k) {
    const uint64_t superblock = k / kRrrBlocksPerSuperblock;
    BlockStart start{bits.superblocks[superblock].ones, bits.superblocks[superblock].offset_bits};
    uint64_t b = superblock * kRrrBlocksPerSuperblock;
    for (; b + 1 < k; b += 2) {
        const unsigned pair = classPair(bits, b);
        start.ones_before += kRrrTables.pair_ones[pair];
        start.offset_position += kRrrTables.pair_width[pair];
    }
    if (b < k) {
        const unsigned c = blockClass(bits, b);
        start.ones_before += c;
        start.offset_position += kRrrTables.width[c];
    }
    return start;
}

struct BlockScan {
    unsigned ones_before;  // 1 bits among positions 0 to r - 1
    bool bit;              // the bit at position r (r < 63)
};

// Enumerative decoding of a block of class c and offset o up to position r
// (0 to 63). Invariant: d, the 1 bits still to place, never exceeds the
// positions left, so the loop ends by position 63 at the latest, whatever the
// offset: an offset beyond C(63, c) decodes to some arrangement of c ones.
BlockScan scanBlock(unsigned c, uint64_t o, unsigned r) {
    unsigned d = c;
    unsigned ones = 0;
    for (unsigned p = 0;; ++p) {
        const unsigned left = kRrrBlockBits - p;
        if (d == 0) return {ones, false};
        if (d == left) return {ones + (r - p), true};  // every position from p on is a 1
        const uint64_t arrangements = kRrrTables.binomial[left - 1][d];
        const bool bit = o >= arrangements;
        if (p == r) return {ones, bit};
        if (bit) {
            o -= arrangements;
            --d;
            ++ones;
        }
    }
}

std::optional<UnalignedArray<uint64_t>> readWords(ByteCursor& cursor) {
    const std::optional<uint64_t> count = cursor.read<uint64_t>();
    if (!count) return std::nullopt;
    return cursor.takeArray<uint64_t>(*count);
}

// Takes the stream(s) of `bits` (kind and length set) and checks their sizes
// against the bit length, as far as the record alone tells.
Error readStreams(ByteCursor& cursor, Bitvector& bits) {
    const uint64_t length = bits.bit_length;
    if (bits.kind == BitvectorKind::Plain) {
        auto words = readWords(cursor);
        if (!words) return Error::Corrupt;
        const uint64_t expected = length == 0 ? 2 : length / 64 + (length % 64 != 0) + 1;
        if (words->size() != expected) return Error::Corrupt;
        bits.words = *words;
        return Error::None;
    }
    auto classes = readWords(cursor);
    if (!classes) return Error::Corrupt;
    auto offsets = readWords(cursor);
    if (!offsets) return Error::Corrupt;
    // 6 * blocks stays far below 2^64: blocks <= 2^64 / 63 + 1.
    if (classes->size() != (rrrBlockCount(length) * kRrrClassBits + 63) / 64 + 1) return Error::Corrupt;
    bits.classes = *classes;
    bits.offsets = *offsets;
    return Error::None;
}

uint64_t plainDirectoryEntries(const Bitvector& bits) { return bits.words.size() / 8 + 1; }

uint64_t superblockCount(const Bitvector& bits) {
    return rrrBlockCount(bits.bit_length) / kRrrBlocksPerSuperblock + 1;
}

// The entries are appended, so that each is written once.
void buildPlainDirectory(Bitvector& bits) {
    const size_t count = bits.words.size();
    bits.rank_directory.clear();
    bits.rank_directory.reserve(plainDirectoryEntries(bits));
    uint64_t ones = 0;
    for (size_t w = 0; w < count; w += 8) {
        bits.rank_directory.push_back(ones);
        const size_t end = std::min(w + 8, count);
        for (size_t v = w; v < end; ++v) ones += static_cast<uint64_t>(std::popcount(bits.words[v]));
    }
    if (count % 8 == 0) bits.rank_directory.push_back(ones);
}

Error buildRrrDirectories(Bitvector& bits) {
    const uint64_t length = bits.bit_length;
    const uint64_t blocks = rrrBlockCount(length);
    // A class is 6 bits, so only a short last block can hold more ones than bits.
    if (blocks > 0 && blockClass(bits, blocks - 1) > length - (blocks - 1) * kRrrBlockBits) return Error::Corrupt;

    // One entry before each superblock and one after the last block: blocks /
    // 16 + 1 entries. The sums go two classes per table step.
    const uint64_t superblocks = superblockCount(bits);
    bits.superblocks.clear();
    bits.superblocks.reserve(superblocks);
    uint64_t ones = 0, offset_bits = 0;
    uint64_t k = 0;
    for (uint64_t j = 0; j < superblocks; ++j) {
        bits.superblocks.push_back({ones, offset_bits});
        const uint64_t end = std::min<uint64_t>(k + kRrrBlocksPerSuperblock, blocks);
        for (; k + 1 < end; k += 2) {
            const unsigned pair = classPair(bits, k);
            ones += kRrrTables.pair_ones[pair];
            offset_bits += kRrrTables.pair_width[pair];
        }
        if (k < end) {
            const unsigned c = blockClass(bits, k++);
            ones += c;
            offset_bits += kRrrTables.width[c];
        }
    }
    if (bits.offsets.size() != (offset_bits + 63) / 64 + 1) return Error::Corrupt;
    // A short last block is padded with zeros; an offset that puts 1 bits into
    // the padding would make the class totals disagree with the ranks.
    return rankOnes(bits, length) == ones ? Error::None : Error::Corrupt;
}

}  // namespace

Result<Bitvector> readBitvectorRecord(ByteCursor& cursor) {
    const std::optional<uint8_t> kind = cursor.read<uint8_t>();
    const std::optional<uint64_t> length = cursor.read<uint64_t>();
    if (!kind || !length) return fail(Error::Corrupt);
    if (*kind != static_cast<uint8_t>(BitvectorKind::Plain) && *kind != static_cast<uint8_t>(BitvectorKind::Rrr)) {
        return fail(Error::Corrupt);
    }
    Bitvector bits;
    bits.kind = static_cast<BitvectorKind>(*kind);
    bits.bit_length = *length;
    if (Error error = readStreams(cursor, bits); error != Error::None) return fail(error);
    return bits;
}

Error buildDirectories(Bitvector& bits) {
    try {
        if (bits.kind == BitvectorKind::Plain) {
            buildPlainDirectory(bits);
            return Error::None;
        }
        return buildRrrDirectories(bits);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

uint64_t directoryBytes(const Bitvector& bits) {
    return bits.kind == BitvectorKind::Plain ? plainDirectoryEntries(bits) * sizeof(uint64_t)
                                             : superblockCount(bits) * sizeof(SuperblockEntry);
}

void prepareDirectories(Bitvector& bits, std::pmr::memory_resource* memory) {
    // A polymorphic vector keeps the memory it was made with, also through
    // assignment: the empty directories are made anew over `memory`.
    std::destroy_at(&bits.rank_directory);
    std::construct_at(&bits.rank_directory, memory);
    std::destroy_at(&bits.superblocks);
    std::construct_at(&bits.superblocks, memory);
    if (bits.kind == BitvectorKind::Plain) bits.rank_directory.reserve(plainDirectoryEntries(bits));
    else bits.superblocks.reserve(superblockCount(bits));
}

Result<Bitvector> readBitvector(ByteCursor& cursor) {
    Result<Bitvector> bits = readBitvectorRecord(cursor);
    if (!bits) return bits;
    if (Error error = buildDirectories(*bits); error != Error::None) return fail(error);
    return bits;
}

RrrBlock readRrrBlock(const Bitvector& bits, uint64_t k) {
    const BlockStart start = walkToBlock(bits, k);
    RrrBlock block;
    block.ones_before = start.ones_before;
    block.block_class = static_cast<uint8_t>(blockClass(bits, k));
    const unsigned width = kRrrTables.width[block.block_class];
    block.offset = width == 0 ? 0 : readBits(bits.offsets, start.offset_position, width);
    return block;
}

namespace {

uint64_t rankPlain(const Bitvector& bits, uint64_t i) {
    const uint64_t last_word = i / 64;
    uint64_t ones = bits.rank_directory[i / 512];
    for (uint64_t w = (i / 512) * 8; w < last_word; ++w) ones += static_cast<uint64_t>(std::popcount(bits.words[w]));
    if (i % 64 != 0) ones += static_cast<uint64_t>(std::popcount(bits.words[last_word] & ((uint64_t{1} << (i % 64)) - 1)));
    return ones;
}

// The 1 bits among the first r positions (r < 63) of a block.
uint64_t onesInBlock(const RrrBlock& block, unsigned r) {
    const unsigned c = block.block_class;
    if (c == 0 || r == 0) return 0;
    // Offset 0: the ones are the block's last c positions.
    if (block.offset == 0) return r + c > kRrrBlockBits ? r + c - kRrrBlockBits : 0;
    return scanBlock(c, block.offset, r).ones_before;
}

}  // namespace

void prefetchRank(const Bitvector& bits, uint64_t i) {
    if (bits.kind == BitvectorKind::Plain) {
        __builtin_prefetch(&bits.rank_directory[i / 512]);
        __builtin_prefetch(bits.words.address(i / 64));
        return;
    }
    const uint64_t k = i / kRrrBlockBits;
    __builtin_prefetch(&bits.superblocks[k / kRrrBlocksPerSuperblock]);
    __builtin_prefetch(bits.classes.address(k * kRrrClassBits / 64));
}

RankProbe beginRank(const Bitvector& bits, uint64_t i) {
    if (bits.kind == BitvectorKind::Plain) return {.ones = rankPlain(bits, i)};
    if (i == 0) return {};
    const uint64_t k = i / kRrrBlockBits;
    const unsigned r = i % kRrrBlockBits;
    // At a block boundary the classes alone give the rank: no offset to decode.
    if (r == 0) {
        const uint64_t superblock = k / kRrrBlocksPerSuperblock;
        uint64_t ones = bits.superblocks[superblock].ones;
        uint64_t b = superblock * kRrrBlocksPerSuperblock;
        for (; b + 1 < k; b += 2) ones += kRrrTables.pair_ones[classPair(bits, b)];
        if (b < k) ones += blockClass(bits, b);
        return {.ones = ones};
    }
    const auto [ones, offset_position] = walkToBlock(bits, k);
    const unsigned c = blockClass(bits, k);
    // Class 0 and class 63 have no offset: no ones, or all ones.
    const auto block_class = static_cast<uint8_t>(c);
    const auto in_block = static_cast<uint8_t>(r);
    if (c == 0) return {.ones = ones, .block_class = block_class, .in_block = in_block};
    if (kRrrTables.width[c] == 0) return {.ones = ones + r, .block_class = block_class, .in_block = in_block};
    __builtin_prefetch(bits.offsets.address(offset_position / 64));
    return {.ones = ones,
            .offset_position = offset_position,
            .block_class = block_class,
            .in_block = in_block,
            .pending = true};
}

RankPair finishRankPair(const Bitvector& bits, const RankProbe& probe, uint64_t j) {
    const unsigned rj = j % kRrrBlockBits;
    if (!probe.pending) {
        // Class 0 adds nothing between i and j; class 63 every position.
        const uint64_t between = probe.block_class == 0 ? 0 : rj - probe.in_block;
        return {probe.ones, probe.ones + between};
    }
    const RrrBlock block{.offset = readBits(bits.offsets, probe.offset_position, kRrrTables.width[probe.block_class]),
                         .ones_before = probe.ones,
                         .block_class = probe.block_class};
    return {probe.ones + onesInBlock(block, probe.in_block), probe.ones + onesInBlock(block, rj)};
}

uint64_t finishRank(const Bitvector& bits, const RankProbe& probe) {
    if (!probe.pending) return probe.ones;
    const RrrBlock block{.offset = readBits(bits.offsets, probe.offset_position, kRrrTables.width[probe.block_class]),
                         .ones_before = probe.ones,
                         .block_class = probe.block_class};
    return probe.ones + onesInBlock(block, probe.in_block);
}

uint64_t rankOnes(const Bitvector& bits, uint64_t i) { return finishRank(bits, beginRank(bits, i)); }

RankPair rankOnesPair(const Bitvector& bits, uint64_t i, uint64_t j) {
    const uint64_t k = i / kRrrBlockBits;
    // Within one block, i past its start: one block read serves both.
    if (bits.kind == BitvectorKind::Plain || i % kRrrBlockBits == 0 || j / kRrrBlockBits != k) {
        return {rankOnes(bits, i), rankOnes(bits, j)};
    }
    const RrrBlock block = readRrrBlock(bits, k);
    return {block.ones_before + onesInBlock(block, i % kRrrBlockBits),
            block.ones_before + onesInBlock(block, j % kRrrBlockBits)};
}

RankProbe beginBitAndRank(const Bitvector& bits, uint64_t i) {
    if (bits.kind == BitvectorKind::Plain) {
        return {.ones = rankPlain(bits, i), .bit = ((bits.words[i / 64] >> (i % 64)) & 1) != 0};
    }
    const unsigned r = i % kRrrBlockBits;
    // The block's class and position; its offset comes in the second stage.
    const uint64_t k = i / kRrrBlockBits;
    const BlockStart block = walkToBlock(bits, k);
    const unsigned c = blockClass(bits, k);
    if (c == 0) return {.ones = block.ones_before};
    // Class 63: all ones, no offset.
    if (kRrrTables.width[c] == 0) return {.ones = block.ones_before + r, .bit = true};
    __builtin_prefetch(bits.offsets.address(block.offset_position / 64));
    return {.ones = block.ones_before,
            .offset_position = block.offset_position,
            .block_class = static_cast<uint8_t>(c),
            .in_block = static_cast<uint8_t>(r),
            .pending = true};
}

BitAndRank finishBitAndRank(const Bitvector& bits, const RankProbe& probe) {
    if (!probe.pending) return {probe.bit, probe.ones};
    const unsigned c = probe.block_class;
    const unsigned r = probe.in_block;
    const uint64_t offset = readBits(bits.offsets, probe.offset_position, kRrrTables.width[c]);
    // Offset 0: the ones are the block's last c positions.
    if (offset == 0) return {r + c >= kRrrBlockBits, probe.ones + (r + c > kRrrBlockBits ? r + c - kRrrBlockBits : 0)};
    const BlockScan scan = scanBlock(c, offset, r);
    return {scan.bit, probe.ones + scan.ones_before};
}

BitAndRank testBitAndRank(const Bitvector& bits, uint64_t i) { return finishBitAndRank(bits, beginBitAndRank(bits, i)); }

bool testBit(const Bitvector& bits, uint64_t i) {
    if (bits.kind == BitvectorKind::Plain) return (bits.words[i / 64] >> (i % 64)) & 1;
    const uint64_t k = i / kRrrBlockBits;
    const unsigned r = i % kRrrBlockBits;
    const RrrBlock block = readRrrBlock(bits, k);
    const unsigned c = block.block_class;
    if (c == 0) return false;
    if (block.offset == 0) return r + c >= kRrrBlockBits;
    return scanBlock(c, block.offset, r).bit;
}

}  // namespace prask
