#include "corpus/walk_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace prask {
namespace {

// A synthetic tree walked the way the loader's workers walk: a private stack,
// the older half given away while someone is idle, new directories counted
// before the finished one. Every directory must be listed exactly once and
// every worker must come home.
TEST(WalkQueue, EveryDirectoryOnceAndEveryWorkerEnds) {
    // Node n has children 4n+1 .. 4n+4 below 5000: a bushy tree of 5000 nodes,
    // with long single chains hanging off some nodes so that work is uneven.
    constexpr uint64_t kNodes = 5000;
    std::vector<std::atomic<int>> visits(kNodes + 2000);
    for (int round = 0; round < 20; ++round) {
        for (auto& v : visits) v.store(0);
        WalkQueue queue(std::pmr::new_delete_resource());
        // Paths are not used here: root_depth carries the node number.
        WalkDir root{};
        queue.addOutstanding(1);
        ASSERT_EQ(queue.share(std::span(&root, 1)), Error::None);
        auto worker = [&] {
            std::vector<WalkDir> stack;
            for (;;) {
                WalkDir dir;
                if (!stack.empty()) {
                    dir = stack.back();
                    stack.pop_back();
                } else if (std::optional<WalkDir> taken = queue.take()) {
                    dir = *taken;
                } else {
                    return;
                }
                uint64_t node = dir.root_depth;
                visits[node].fetch_add(1);
                int64_t pushed = 0;
                if (node < kNodes) {
                    for (uint64_t c = 4 * node + 1; c <= 4 * node + 4 && c < kNodes; ++c, ++pushed) {
                        stack.push_back({.root_depth = c});
                    }
                    if (node % 500 == 0) {
                        stack.push_back({.root_depth = kNodes + node / 500 * 100});
                        ++pushed;
                    }
                } else if ((node - kNodes) % 100 != 99) {
                    stack.push_back({.root_depth = node + 1});  // a chain
                    ++pushed;
                }
                queue.addOutstanding(pushed);
                queue.finishOne();
                if (stack.size() >= 2 && queue.anyIdle()) {
                    size_t half = stack.size() / 2;
                    ASSERT_EQ(queue.share(std::span(stack.data(), half)), Error::None);
                    stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(half));
                }
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 7; ++t) threads.emplace_back(worker);
        worker();
        for (std::thread& thread : threads) thread.join();
        uint64_t visited = 0;
        for (uint64_t n = 0; n < visits.size(); ++n) {
            ASSERT_LE(visits[n].load(), 1) << n;
            visited += static_cast<uint64_t>(visits[n].load());
        }
        EXPECT_EQ(visited, kNodes + 10 * 100);
    }
}

TEST(WalkQueue, EmptyWalkEndsAtOnce) {
    WalkQueue queue(std::pmr::new_delete_resource());
    EXPECT_FALSE(queue.take().has_value());
}

}  // namespace
}  // namespace prask
