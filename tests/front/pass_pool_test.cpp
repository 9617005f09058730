#include "front/pass_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace prask {
namespace {

// Every pass runs once per worker, and what a pass wrote is there for the
// next one, on whichever thread it runs.
TEST(PassPool, EveryWorkerRunsEveryPassAfterThePreviousOne) {
    for (size_t workers : {1, 2, 7}) {
        std::vector<uint64_t> slots(workers, 0);
        std::atomic<int> mismatches{0};
        {
            PassPool pool(workers, std::pmr::new_delete_resource());
            for (uint64_t pass = 1; pass <= 50; ++pass) {
                // Each worker checks its neighbour's slot from the pass before.
                auto step = [&](size_t i) {
                    if (slots[(i + 1) % workers] != pass - 1) mismatches.fetch_add(1);
                };
                pool.run(step);
                auto bump = [&](size_t i) { slots[i] = pass; };
                pool.run(bump);
            }
        }
        EXPECT_EQ(mismatches.load(), 0) << workers;
        EXPECT_EQ(slots, std::vector<uint64_t>(workers, 50)) << workers;
    }
}

}  // namespace
}  // namespace prask
