#include "system/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace prask {
namespace {

TEST(ParallelTasks, EveryTaskRunsOnceOnAWorkerInRange) {
    for (size_t workers : {1, 3, 16}) {
        std::vector<std::atomic<int>> runs(100);
        std::atomic<int> outOfRange{0};
        runParallelTasks(runs.size(), workers, [&](size_t task, size_t worker) {
            if (worker >= workers) outOfRange.fetch_add(1);
            runs[task].fetch_add(1);
        });
        EXPECT_EQ(outOfRange.load(), 0) << workers;
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << workers << ' ' << i;
    }
}

// A task that runs out of memory, on a worker thread or on the calling one,
// is thrown to the caller once every thread is joined: never a process exit.
TEST(ParallelTasks, ATaskThatRunsOutOfMemoryThrowsToTheCaller) {
    for (size_t failing : {0, 5, 63}) {
        std::atomic<size_t> finished{0};
        EXPECT_THROW(runParallelTasks(64, 4,
                                      [&](size_t task) {
                                          if (task == failing) throw std::bad_alloc();
                                          finished.fetch_add(1);
                                      }),
                     std::bad_alloc)
            << failing;
        EXPECT_LE(finished.load(), 63u);
    }
}

}  // namespace
}  // namespace prask
