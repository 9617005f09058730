#include "system/lazy_pass_pool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace prask {
namespace {

// A pass of one batch, or a pool of one worker, runs on the calling thread
// alone; a pass of several batches runs once on every worker, the calling
// thread being worker 0. A pass of one batch after the threads started still
// runs on the calling thread alone.
TEST(LazyPassPool, SpreadsOnlyPassesOfSeveralBatches) {
    struct Case {
        size_t workers;
        size_t batches;
        size_t runs;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{1, 9, 1}, Case{4, 1, 1}, Case{4, 0, 1}, Case{4, 9, 4}, Case{0, 9, 1}}) {
        LazyPassPool pool(c.workers);
        const std::thread::id caller = std::this_thread::get_id();
        for (const auto& [batches, runs] : {std::pair{c.batches, c.runs}, std::pair{size_t{1}, size_t{1}}}) {
            std::mutex mutex;
            std::multiset<size_t> workers;
            bool worker0_on_caller = false;
            auto pass = [&](size_t worker) {
                std::lock_guard lock(mutex);
                workers.insert(worker);
                if (worker == 0) worker0_on_caller = std::this_thread::get_id() == caller;
            };
            pool.spread(pass, batches);
            EXPECT_EQ(workers.size(), runs) << c.workers << ' ' << batches;
            for (size_t worker = 0; worker < runs; ++worker) EXPECT_EQ(workers.count(worker), 1u) << worker;
            EXPECT_TRUE(worker0_on_caller) << c.workers << ' ' << batches;
        }
    }
}

}  // namespace
}  // namespace prask
