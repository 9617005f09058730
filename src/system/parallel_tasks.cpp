/*
 * Spreads indices over short-lived threads: each worker, the calling thread included, draws the
 * next index from a shared counter until it reaches the count.
 */
#include "system/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "system/thread.h"

namespace prask {

void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t, size_t)>& task) {
    // Relaxed order is enough: the counter only makes indices unique, and joining makes the
    // results visible.
    std::atomic<size_t> next{0};
    const auto work = [&](size_t worker) {
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            task(i, worker);
        }
    };
    // Declared after the counter and the lambda, so during unwinding the threads are joined before
    // either goes.
    std::vector<Thread> threads;
    const size_t started = std::min(workers, count);
    for (size_t i = 1; i < started; ++i) {
        Result<Thread> thread = Thread::start([&work, i] { work(i); });
        if (!thread) break;
        threads.push_back(std::move(*thread));
    }
    work(0);
    for (Thread& thread : threads) thread.join();
}

void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t)>& task) {
    runParallelTasks(count, workers, [&task](size_t i, size_t) { task(i); });
}

}  // namespace prask
