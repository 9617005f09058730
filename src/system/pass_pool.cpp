#include "system/pass_pool.h"

#include <immintrin.h>
#include <sched.h>

#include <climits>

#include "common/futex.h"

namespace prask {
namespace {

// Pause hints before a wait falls asleep: about the time the calling thread
// needs to plan the next pass.
constexpr uint32_t kSpinLimit = 1 << 16;

// Waits until `word` no longer holds `value`; returns what it holds then.
uint32_t waitWhileEquals(std::atomic<uint32_t>& word, uint32_t value) {
    uint32_t seen;
    for (uint32_t spins = 0; (seen = word.load(std::memory_order_acquire)) == value;) {
        if (spins < kSpinLimit) {
            ++spins;
            _mm_pause();
        } else {
            futexWait(word, value);
        }
    }
    return seen;
}

}  // namespace

PassPool::PassPool(size_t workers, std::pmr::memory_resource* memory) : workers_(workers), threads_(memory) {
    threads_.reserve(workers_ - 1);
    for (size_t worker = 1; worker < workers_; ++worker) {
        Result<Thread> thread = Thread::start([this, worker] {
            // A descriptor table of its own: every worker opens and closes a
            // file or more per file it handles, and on one shared table they
            // would queue for its lock. Failing that, they share it.
            // ThreadSanitizer models one table per process and would take
            // equal numbers in two tables for one descriptor.
#if !defined(__SANITIZE_THREAD__)
            ::unshare(CLONE_FILES);
#endif
            settled_.fetch_add(1, std::memory_order_release);
            futexWake(settled_, INT_MAX);
            serve(worker);
        });
        if (!thread) break;
        threads_.push_back(std::move(*thread));
    }
    // The tables are copies of the calling thread's: a descriptor it opened
    // while a thread was still starting would stay open in that thread's
    // copy, and a pipe to a child process would then never reach its end.
    for (uint32_t seen; (seen = settled_.load(std::memory_order_acquire)) != threads_.size();)
        waitWhileEquals(settled_, seen);
}

PassPool::~PassPool() {
    stop_ = true;
    epoch_.fetch_add(1, std::memory_order_release);
    futexWake(epoch_, INT_MAX);
    for (Thread& thread : threads_) thread.join();
}

void PassPool::serve(size_t worker) {
    for (uint32_t epoch = 0;;) {
        epoch = waitWhileEquals(epoch_, epoch);
        if (stop_) return;
        runShare(worker);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) futexWake(running_, 1);
    }
}

void PassPool::runShare(size_t worker) noexcept {
    try {
        function_(context_, worker);
    } catch (...) {
        // A share that ended early must still count as returned, or the
        // calling thread would wait for it forever.
        if (!failed_.exchange(true, std::memory_order_acq_rel)) escaped_ = std::current_exception();
    }
}

void PassPool::runErased(PassFunction function, void* context) {
    function_ = function;
    context_ = context;
    running_.store(static_cast<uint32_t>(threads_.size()), std::memory_order_relaxed);
    epoch_.fetch_add(1, std::memory_order_release);
    futexWake(epoch_, INT_MAX);
    runShare(0);
    for (size_t worker = threads_.size() + 1; worker < workers_; ++worker) runShare(worker);
    for (uint32_t left; (left = running_.load(std::memory_order_acquire)) != 0;) waitWhileEquals(running_, left);
    if (failed_.exchange(false, std::memory_order_acq_rel)) std::rethrow_exception(std::exchange(escaped_, nullptr));
}

}  // namespace prask
