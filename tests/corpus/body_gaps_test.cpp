#include "corpus/body_gaps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace prask {
namespace {

// Random slots, each filled to a random front (often whole, sometimes not at
// all); the oracle is the bodies' bytes joined in order.
TEST(CloseBodyGaps, PacksInOrderAndMovesOnlyWhatLiesOutsideTheHeaviestRun) {
    std::mt19937 rng(5);
    auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); };
    for (int round = 0; round < 2000; ++round) {
        size_t count = below(12);
        std::vector<uint64_t> sizes(count);
        uint64_t total = 0;
        for (uint64_t& size : sizes) total += size = below(40);
        std::string block(total, '#');
        std::vector<std::string_view> bodies(count);
        std::string joined;
        uint64_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            uint64_t kept = below(4) == 0 ? below(sizes[i] + 1) : sizes[i];
            for (uint64_t b = 0; b < kept; ++b) block[at + b] = static_cast<char>('a' + (i + b) % 26);
            bodies[i] = std::string_view(block).substr(at, kept);
            joined += bodies[i];
            at += sizes[i];
        }
        // The bytes a run keeps, to find the heaviest one between gaps.
        uint64_t heaviest = 0, run = 0;
        for (size_t i = 0; i < count; ++i) {
            run += bodies[i].size();
            if (bodies[i].size() != sizes[i]) {
                heaviest = std::max(heaviest, run);
                run = 0;
            }
        }
        heaviest = std::max(heaviest, run);

        uint64_t moved = closeBodyGaps(bodies, sizes);
        std::string packed;
        const char* next = nullptr;
        for (std::string_view body : bodies) {
            if (body.empty()) continue;
            if (next != nullptr) {
                ASSERT_EQ(body.data(), next) << "round " << round;
            }
            ASSERT_GE(body.data(), block.data());
            ASSERT_LE(body.data() + body.size(), block.data() + block.size());
            next = body.data() + body.size();
            packed += body;
        }
        ASSERT_EQ(packed, joined) << "round " << round;
        EXPECT_EQ(moved, joined.size() - heaviest) << "round " << round;
    }
}

}  // namespace
}  // namespace prask
