// Threads the program starts. std::thread cannot set a stack or guard size, so
// these are pthreads with a 16 MiB stack and a 4 KiB guard page. Each installs
// its own alternate signal stack before it runs its body. An exception that
// leaves a body (std::bad_alloc above all) never ends the process from the
// thread: join() throws it again in the joining thread, as if that thread had
// run the body, so a library host gets it back as an error.
#pragma once

#include <pthread.h>

#include <exception>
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
    Thread(Thread&& other) noexcept
        : body_(std::move(other.body_)), handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            joinQuietly();
            body_ = std::move(other.body_);
            handle_ = other.handle_;
            joinable_ = std::exchange(other.joinable_, false);
        }
        return *this;
    }
    // Joins; an exception the body let out is dropped here, so a caller that
    // wants it joins first.
    ~Thread() { joinQuietly(); }

    // Starts body() on a new thread. Fails (SystemResources, OutOfMemory, ...)
    // when the record or the thread cannot be had; nothing runs then.
    template <typename Function>
    static Result<Thread> start(Function function) {
        std::unique_ptr<Body> body(new (std::nothrow) BodyOf<Function>(std::move(function)));
        if (body == nullptr) return fail(Error::OutOfMemory);
        Result<pthread_t> handle = startRaw(body.get());
        if (!handle) return fail(handle.error());
        Thread thread;
        thread.body_ = std::move(body);
        thread.handle_ = *handle;
        thread.joinable_ = true;
        return thread;
    }

    // Waits for the body to end, then throws what it let out, once.
    void join();

    // How many threads this process has started through start(): what the
    // caps on thread counts are checked against.
    static uint64_t startedCount();

private:
    // The start record: what the new thread runs, and what left it. Owned by
    // the Thread, so it outlives the thread.
    struct Body {
        virtual ~Body() = default;
        virtual void run() = 0;
        std::exception_ptr escaped;
    };
    template <typename Function>
    struct BodyOf final : Body {
        explicit BodyOf(Function&& f) : function(std::move(f)) {}
        void run() override { function(); }
        Function function;
    };

    // The pthread part: attributes, creation, and the trampoline that installs
    // the signal stack and keeps what escapes the body.
    static Result<pthread_t> startRaw(Body* body);
    void joinQuietly() noexcept;

    std::unique_ptr<Body> body_;
    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace prask
