#include "corpus/body_gaps.h"

#include <gtest/gtest.h>

#include "system/pass_pool.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace prask {
namespace {

// Random slots, each filled to a random front (often whole, sometimes not at
// all), closed in random numbers of parts whose steps run in random order
// (every save before any move, as the loader's passes do). The oracle is the
// bodies' bytes joined in order; only bytes outside the heaviest run between
// gaps may move.
TEST(GapCloser, PacksInOrderAndMovesOnlyWhatLiesOutsideTheHeaviestRun) {
    std::mt19937 rng(5);
    auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); };
    int split = 0;
    for (int round = 0; round < 3000; ++round) {
        size_t count = below(40);
        std::vector<uint64_t> sizes(count);
        uint64_t total = 0;
        for (uint64_t& size : sizes) total += size = below(40);
        std::string block(total, '#');
        std::vector<std::string_view> bodies(count);
        std::string joined;
        uint64_t at = 0, heaviest = 0, run = 0;
        for (size_t i = 0; i < count; ++i) {
            uint64_t kept = below(4) == 0 ? below(sizes[i] + 1) : sizes[i];
            for (uint64_t b = 0; b < kept; ++b) block[at + b] = static_cast<char>('a' + (i + b) % 26);
            bodies[i] = std::string_view(block.data() + at, kept);
            joined += bodies[i];
            run += kept;
            if (kept != sizes[i]) {
                heaviest = std::max(heaviest, run);
                run = 0;
            }
            at += sizes[i];
        }
        heaviest = std::max(heaviest, run);

        uint64_t moved;
        if (round % 3 == 0) {
            moved = closeBodyGaps(bodies, block.data() + block.size());
        } else {
            GapCloser closer(bodies, block.data() + block.size(), 1 + below(6), 1);
            split += closer.parts() > 1;
            std::vector<size_t> order(closer.parts());
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            for (size_t part : order) closer.save(part);
            std::shuffle(order.begin(), order.end(), rng);
            for (size_t part : order) closer.move(part);
            moved = closer.movedBytes();
        }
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
    EXPECT_GT(split, 300);  // many rounds do cut the moves into parts
}

// The parts on threads of their own, as the loader runs them: a block with a
// gap near each end, so that both ends move.
TEST(GapCloser, PartsOnThreads) {
    constexpr size_t kBodies = 4096, kSize = 1000;
    std::string block(kBodies * kSize, '#');
    std::vector<std::string_view> bodies(kBodies);
    std::string joined;
    for (size_t i = 0; i < kBodies; ++i) {
        size_t kept = i == 100 || i == kBodies - 100 ? kSize / 2 : kSize;
        for (size_t b = 0; b < kept; ++b) block[i * kSize + b] = static_cast<char>('a' + (i * 7 + b) % 26);
        bodies[i] = std::string_view(block.data() + i * kSize, kept);
        joined += bodies[i];
    }
    GapCloser closer(bodies, block.data() + block.size(), 8, 64 * 1024);
    ASSERT_GT(closer.parts(), 2u);
    PassPool pool(closer.parts(), std::pmr::new_delete_resource());
    auto save = [&](size_t part) { closer.save(part); };
    auto move = [&](size_t part) { closer.move(part); };
    pool.run(save);
    pool.run(move);
    std::string packed;
    for (size_t i = 0; i < kBodies; ++i) {
        if (i > 0) {
            ASSERT_EQ(bodies[i].data(), bodies[i - 1].data() + bodies[i - 1].size()) << i;
        }
        packed += bodies[i];
    }
    EXPECT_EQ(packed, joined);
}

}  // namespace
}  // namespace prask
