#include "system/pass_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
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

// A pass that runs out of memory on some worker ends the pass, not the
// process: run() throws once every worker is back, and the pool goes on.
TEST(PassPool, WhatAPassThrowsOnAnyWorkerIsThrownByRun) {
    for (size_t workers : {1, 4}) {
        for (size_t thrower = 0; thrower < workers; ++thrower) {
            PassPool pool(workers, std::pmr::new_delete_resource());
            std::atomic<size_t> returned{0};
            auto failing = [&](size_t i) {
                if (i == thrower) throw std::bad_alloc();
                returned.fetch_add(1);
            };
            EXPECT_THROW(pool.run(failing), std::bad_alloc) << workers << ' ' << thrower;
            EXPECT_EQ(returned.load(), workers - 1);
            std::atomic<size_t> ran{0};
            auto count = [&](size_t) { ran.fetch_add(1); };
            EXPECT_NO_THROW(pool.run(count));
            EXPECT_EQ(ran.load(), workers);
        }
    }
}

}  // namespace
}  // namespace prask
