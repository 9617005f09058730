// Worker threads started once and handed any number of passes: the parallel
// corpus load, the store's walk and the impact analysis each run one pool.
//
// Worker 0 is the calling thread; workers 1 to n-1 get threads of their own,
// which between passes wait for the next one: spinning a little (the calling
// thread only plans between passes), then asleep on a futex. A worker whose
// thread could not be started runs on the calling thread, after worker 0, so a
// failed start only costs parallelism.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory_resource>
#include <vector>

#include "system/thread.h"

namespace prask {

class PassPool {
public:
    // Starts the threads of workers 1 to `workers` - 1. Throws std::bad_alloc
    // only before any thread runs.
    PassPool(size_t workers, std::pmr::memory_resource* memory);
    // Ends and joins the threads.
    ~PassPool();
    PassPool(const PassPool&) = delete;
    PassPool& operator=(const PassPool&) = delete;

    // Runs pass(i) once for every worker i and returns when all have
    // returned. An exception a pass throws on any worker is thrown here then
    // (the first one; the others are dropped), and the pool stays usable.
    template <typename Pass>
    void run(Pass& pass) {
        runErased([](void* context, size_t worker) { (*static_cast<Pass*>(context))(worker); }, &pass);
    }

private:
    using PassFunction = void (*)(void* context, size_t worker);

    void runErased(PassFunction function, void* context);
    void serve(size_t worker);
    // Runs one worker's share of the pass, keeping what it throws.
    void runShare(size_t worker) noexcept;

    size_t workers_;
    std::pmr::vector<Thread> threads_;  // of workers 1 to threads_.size()
    PassFunction function_ = nullptr;
    void* context_ = nullptr;
    bool stop_ = false;
    std::atomic<uint32_t> epoch_{0};    // one more for every pass handed out, and for the stop
    std::atomic<uint32_t> running_{0};  // started workers still in the current pass
    std::atomic<uint32_t> settled_{0};  // started threads that have their descriptor table
    std::atomic<bool> failed_{false};   // a share of the current pass threw; escaped_ holds it
    std::exception_ptr escaped_;
};

}  // namespace prask
