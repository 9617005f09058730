// Threads the program starts. std::thread cannot set a stack or guard size, so
// these are pthreads with a 16 MiB stack and a 4 KiB guard page. Each installs
// its own alternate signal stack before it runs its body, and a body that runs
// out of memory (std::bad_alloc reaching the top) ends the process through the
// out-of-memory exit, as the main thread would.
#pragma once

#include <pthread.h>

#include <memory>
#include <new>
#include <utility>

#include "common/error.h"

namespace prask {

inline constexpr size_t kThreadStackSize = 16 * 1024 * 1024;
inline constexpr size_t kThreadGuardSize = 4096;

// A started thread; joined by join() or, at the latest, by the destructor.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            join();
            handle_ = other.handle_;
            joinable_ = std::exchange(other.joinable_, false);
        }
        return *this;
    }
    ~Thread() { join(); }

    // Starts body() on a new thread. Fails (SystemResources, OutOfMemory, ...)
    // when the record or the thread cannot be had; nothing runs then.
    template <typename Function>
    static Result<Thread> start(Function function) {
        Body* body = new (std::nothrow) BodyOf<Function>(std::move(function));
        if (body == nullptr) return fail(Error::OutOfMemory);
        Result<pthread_t> handle = startRaw(body);
        if (!handle) return fail(handle.error());
        Thread thread;
        thread.handle_ = *handle;
        thread.joinable_ = true;
        return thread;
    }

    void join();

    // How many threads this process has started through start(): what the
    // caps on thread counts are checked against.
    static uint64_t startedCount();

private:
    // The start record: what the new thread runs; it frees the record.
    struct Body {
        virtual ~Body() = default;
        virtual void run() = 0;
    };
    template <typename Function>
    struct BodyOf final : Body {
        explicit BodyOf(Function&& f) : function(std::move(f)) {}
        void run() override { function(); }
        Function function;
    };

    // The pthread part: attributes, creation, and the trampoline that installs
    // the signal stack and catches std::bad_alloc around the body. Takes
    // ownership of the body; frees it itself when no thread starts.
    static Result<pthread_t> startRaw(Body* body);

    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace prask
