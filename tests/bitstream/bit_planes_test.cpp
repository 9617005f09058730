/*
 * Checks the byte-to-bit-plane transposition and the position masks bit by bit against plain
 * shifts and comparisons, over 128 positions split into a low and a high 64-bit word.
 */
#include "bitstream/bit_planes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "bitstream/stream_ops.h"

namespace prask {
namespace {

TEST(BitPlanes, PlaneKHoldsBitKOfEveryByte) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        char bytes[128];
        for (char& b : bytes) b = static_cast<char>(rng());
        // Round 0 uses every odd value from 1 to 255, so plane 0 is all ones and the bytes from
        // position 64 on have their top bit set.
        if (round == 0) {
            for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(i * 2 + 1);
        }
        BitPlanes planes;
        transposeToBitPlanes(planes, bytes);
        for (int k = 0; k < 8; ++k) {
            PieceBits plane;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&plane), planes[k]);
            for (int i = 0; i < 128; ++i) {
                uint64_t word = i < 64 ? plane.low : plane.high;
                ASSERT_EQ((word >> (i % 64)) & 1, (static_cast<uint8_t>(bytes[i]) >> k) & 1u)
                    << "plane " << k << " byte " << i << " round " << round;
            }
        }
    }
}

TEST(BitPlanes, FirstPositionsMasksEveryCount) {
    // Counts 129 and 130 exceed the 128 positions and must still give a full mask.
    for (size_t count = 0; count <= 130; ++count) {
        PieceBits mask = firstPositions(count);
        for (size_t i = 0; i < 128; ++i) {
            uint64_t word = i < 64 ? mask.low : mask.high;
            ASSERT_EQ((word >> (i % 64)) & 1, i < count ? 1u : 0u) << "count " << count << " position " << i;
        }
    }
}

}  // namespace
}  // namespace prask
