/*
 * Checks the bitvector reader in both its encodings, plain words and RRR blocks of 63 bits. Bits
 * built here go through the test encoder into a record, are read back, and every rank and bit
 * query is compared with a running count. A second test looks at single RRR blocks, their class,
 * offset and preceding ones. The last builds records by hand, since the encoder cannot produce the
 * broken ones, and expects the reader to reject them as well as records cut short.
 */
#include "provenance/bitvector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "provenance/rrr_tables.h"
#include "support/codex_shelf_writer.h"

namespace prask {
namespace {

using test::BitString;
using test::encodeBitvector;

struct Pattern {
    std::string name;
    // Called for i = 0, 1, 2 and so on up to the length, with the generator shared by the whole
    // test.
    std::function<bool(uint64_t i, std::mt19937_64& random)> bit;
};

std::vector<Pattern> patterns() {
    // The inner lambda copies p, because the function it becomes is called after density has
    // returned.
    auto density = [](double p) {
        return [p](uint64_t, std::mt19937_64& random) { return std::bernoulli_distribution(p)(random); };
    };
    return {
        {"zeros", [](uint64_t, std::mt19937_64&) { return false; }},
        {"ones", [](uint64_t, std::mt19937_64&) { return true; }},
        {"sparse", density(0.02)},
        {"half", density(0.5)},
        {"dense", density(0.98)},
        // Ones at the start of each block: a short last block then holds its
        // ones where the padding begins after them.
        {"block starts", [](uint64_t i, std::mt19937_64&) { return i % 63 < 5; }},
        // Ones at the end of each block: the offset-0 arrangement.
        {"block ends", [](uint64_t i, std::mt19937_64&) { return i % 63 >= 58; }},
        {"word edges", [](uint64_t i, std::mt19937_64&) { return i % 64 == 0 || i % 64 == 63; }},
    };
}

// The bitvector reads its words in place: `record` must outlive it.
Bitvector load(const std::string& record) {
    ByteCursor cursor(record);
    Result<Bitvector> bits = readBitvector(cursor);
    EXPECT_TRUE(bits.has_value());
    // A reader that accepts the record but leaves bytes behind has misjudged its size, so the
    // whole record must be consumed.
    EXPECT_EQ(cursor.remaining(), 0u);
    // After a failed read the caller still gets an empty bitvector; the expectation above has
    // already recorded the failure.
    return bits ? std::move(*bits) : Bitvector{};
}

TEST(Bitvector, RankAndBitTestsMatchANaiveCount) {
    // One generator runs through all kinds, lengths and patterns, so the two kinds see different
    // random bits, and adding a length or pattern changes the bits of later cases.
    std::mt19937_64 random(7);
    for (BitvectorKind kind : {BitvectorKind::Plain, BitvectorKind::Rrr}) {
        // The lengths sit on and beside the edges of 63-bit blocks and 64-bit words: 1008 is
        // exactly 16 blocks and 3024 is 48, while 5000 leaves a last block of 23 bits.
        for (uint64_t length : {0, 1, 62, 63, 64, 1007, 1008, 1009, 3024, 5000}) {
            for (const Pattern& pattern : patterns()) {
                BitString bits;
                for (uint64_t i = 0; i < length; ++i) bits.push(pattern.bit(i, random));
                const std::string record = encodeBitvector(bits, kind);
                const Bitvector loaded = load(record);
                // Stops here on a wrong length, as the queries below would otherwise run past the
                // end of the loaded bits.
                ASSERT_EQ(loaded.bit_length, length);
                // ranks[i] counts the ones before position i, so it has length + 1 entries: bits
                // 1, 0, 1 give 0, 1, 1, 2.
                std::vector<uint64_t> ranks{0};
                for (uint64_t i = 0; i < length; ++i) ranks.push_back(ranks.back() + bits.get(i));
                // Includes i == length, where a rank is still defined and gives the total; the bit
                // tests are skipped there by the break.
                for (uint64_t i = 0; i <= length; ++i) {
                    const auto where = [&] {
                        return "kind " + std::to_string(int(kind)) + " length " + std::to_string(length) + " " +
                               pattern.name + " i " + std::to_string(i);
                    };
                    ASSERT_EQ(rankOnes(loaded, i), ranks[i]) << where();
                    // Pairs inside one block, across a boundary, and far apart.
                    for (uint64_t step : {uint64_t{0}, uint64_t{1}, uint64_t{40}, uint64_t{63}, uint64_t{700}}) {
                        // Clamped so that j stays a valid rank position. From i = 10 in a long
                        // vector, j is 10, 11 and 50 in the first block, 73 in the second and 710
                        // in the twelfth.
                        const uint64_t j = std::min(i + step, length);
                        const RankPair pair = rankOnesPair(loaded, i, j);
                        ASSERT_EQ(pair.lo, ranks[i]) << where() << " j " << j;
                        ASSERT_EQ(pair.hi, ranks[j]) << where() << " j " << j;
                    }
                    if (i == length) break;
                    ASSERT_EQ(testBit(loaded, i), bits.get(i)) << where();
                    const BitAndRank both = testBitAndRank(loaded, i);
                    ASSERT_EQ(both.bit, bits.get(i)) << where();
                    ASSERT_EQ(both.ones_before, ranks[i]) << where();
                }
            }
        }
    }
}

TEST(Bitvector, RrrBlocksCarryClassAndOffset) {
    BitString bits;
    for (int i = 0; i < 63; ++i) bits.push(true);  // class 63: no offset bits
    for (int i = 0; i < 63; ++i) bits.push(false);
    for (int i = 0; i < 63; ++i) bits.push(i >= 60);  // offset 0: ones in the last positions
    bits.push(true);                                   // a one-bit last block
    const std::string record = encodeBitvector(bits, BitvectorKind::Rrr);
    const Bitvector loaded = load(record);
    const RrrBlock full = readRrrBlock(loaded, 0);
    EXPECT_EQ(full.block_class, 63);
    EXPECT_EQ(full.offset, 0u);
    EXPECT_EQ(readRrrBlock(loaded, 1).block_class, 0);
    const RrrBlock last_three = readRrrBlock(loaded, 2);
    EXPECT_EQ(last_three.block_class, 3);
    EXPECT_EQ(last_three.offset, 0u);
    // Block 0 gives 63 ones and block 1 none; the three ones of this block are not counted until
    // the next one, which expects 66.
    EXPECT_EQ(last_three.ones_before, 63u);
    const RrrBlock short_last = readRrrBlock(loaded, 3);
    EXPECT_EQ(short_last.ones_before, 66u);
    // The lone bit sits at position 0: every arrangement with the one later comes first.
    EXPECT_EQ(short_last.offset, kRrrTables.binomial[62][1]);
}

// Raw records for the checks that the writer never trips.
std::string record(uint8_t kind, uint64_t length, std::initializer_list<std::vector<uint64_t>> streams) {
    // Layout: one kind byte, the bit length in 8 bytes, then for each stream an 8-byte word count
    // and its words, all in the machine's own byte order. The first count therefore starts at byte
    // 9, which the case with an overlarge count overwrites.
    std::string out(1, static_cast<char>(kind));
    out.append(reinterpret_cast<const char*>(&length), 8);
    for (const std::vector<uint64_t>& words : streams) {
        const uint64_t count = words.size();
        out.append(reinterpret_cast<const char*>(&count), 8);
        out.append(reinterpret_cast<const char*>(words.data()), count * 8);
    }
    return out;
}

TEST(Bitvector, MalformedRecordsAreCorrupt) {
    // The offset of a block whose single one is at position 0. It keeps the one clear of the
    // padding, so the valid 10-bit case uses it.
    const uint64_t one_at_start = kRrrTables.binomial[62][1];
    struct Case {
        std::string name;
        std::string bytes;
        bool valid;
    };
    // Word counts must match exactly, so one too many fails like one too few. A class may not
    // exceed the bits its block really has: 11 ones cannot fit in 10 bits, nor 63 in 62.
    const Case cases[] = {
        {"plain, 64 bits in two words", record(0, 64, {{~0ull, 0}}), true},
        {"plain, one word short", record(0, 64, {{~0ull}}), false},
        {"plain, one word over", record(0, 64, {{~0ull, 0, 0}}), false},
        {"plain, empty needs two words", record(0, 0, {{0}}), false},
        {"plain, empty with two words", record(0, 0, {{0, 0}}), true},
        {"unknown kind", record(2, 64, {{~0ull, 0}}), false},
        {"word count past the end", record(0, 64, {{~0ull, 0}}).replace(9, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x1f", 8)), false},
        {"rrr, one at the start of a 10-bit block", record(1, 10, {{1, 0}, {one_at_start, 0}}), true},
        {"rrr, class words one over", record(1, 10, {{1, 0, 0}, {one_at_start, 0}}), false},
        {"rrr, offset words one short", record(1, 10, {{1, 0}, {one_at_start}}), false},
        {"rrr, class above the block length", record(1, 10, {{11, 0}, {0, 0}}), false},
        {"rrr, class 63 in a 62-bit block", record(1, 62, {{63, 0}, {0}}), false},
        // Offset 0 puts the one at position 62, inside the padding of a 10-bit block.
        {"rrr, one in the padding", record(1, 10, {{1, 0}, {0, 0}}), false},
    };
    for (const Case& c : cases) {
        ByteCursor cursor(c.bytes);
        EXPECT_EQ(readBitvector(cursor).has_value(), c.valid) << c.name;
    }
    // Every cut-short record is corrupt.
    for (BitvectorKind kind : {BitvectorKind::Plain, BitvectorKind::Rrr}) {
        // 200 bits make three full blocks and one of 11 bits, so the cuts also fall in a record
        // with a short last block.
        BitString bits;
        for (int i = 0; i < 200; ++i) bits.push(i % 3 == 0);
        const std::string whole = encodeBitvector(bits, kind);
        // Stops before the full size, since the uncut record is valid.
        for (size_t length = 0; length < whole.size(); ++length) {
            // The cut is taken from a view of whole; substr on the string itself would make a
            // temporary that is gone before the read.
            ByteCursor cursor(std::string_view(whole).substr(0, length));
            EXPECT_FALSE(readBitvector(cursor).has_value()) << int(kind) << " cut at " << length;
        }
    }
}

}  // namespace
}  // namespace prask
