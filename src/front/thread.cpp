/*
 * Runs heap-allocated bodies on pthreads with fixed stack and guard sizes, and joins them.
 * Ownership of a body passes to the new thread only once creation succeeds. Successful starts are
 * counted process-wide.
 */
#include "front/thread.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <new>

#include "common/alt_signal_stack.h"
#include "common/os_error.h"
#include "front/run_end.h"

namespace prask {
namespace {

std::atomic<uint64_t> startedThreads{0};

}  // namespace

uint64_t Thread::startedCount() { return startedThreads.load(std::memory_order_relaxed); }


Result<pthread_t> Thread::startRaw(Body* body) {
    std::unique_ptr<Body> owned(body);
    pthread_attr_t attributes;
    int rc = ::pthread_attr_init(&attributes);
    if (rc != 0) return fail(errorFromErrno(rc));
    pthread_t handle{};
    rc = ::pthread_attr_setstacksize(&attributes, kThreadStackSize);
    if (rc == 0) rc = ::pthread_attr_setguardsize(&attributes, kThreadGuardSize);
    if (rc == 0) {
        auto threadMain = [](void* raw) -> void* {
            std::unique_ptr<Body> body(static_cast<Body*>(raw));
            AltSignalStack altStack;
            try {
                body->run();
            } catch (const std::bad_alloc&) {
                failOutOfMemory();
            } catch (const std::exception&) {
                failWithError(Error::Unexpected);
            }
            return nullptr;
        };
        rc = ::pthread_create(&handle, &attributes, threadMain, owned.get());
    }
    ::pthread_attr_destroy(&attributes);
    // The pthread calls return their error code rather than setting errno; on this path `owned`
    // still frees the body.
    if (rc != 0) return fail(rc == EAGAIN ? Error::SystemResources : errorFromErrno(rc));
    // The thread may already have deleted the body, so the pointer is dropped here without being
    // touched.
    owned.release();  // the thread frees it
    startedThreads.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

void Thread::join() {
    // Covers default, moved-from and already joined threads; joining one handle twice is
    // undefined.
    if (!joinable_) return;
    ::pthread_join(handle_, nullptr);
    joinable_ = false;
}

}  // namespace prask
