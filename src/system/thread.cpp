/*
 * Creates pthreads around a heap-held start record and carries an exception from the body to the
 * joiner. The new thread stores it in the record, and join reads it only after the thread has
 * ended, so the field needs no lock.
 */
#include "system/thread.h"

#include <atomic>
#include <cerrno>

#include "common/alt_signal_stack.h"
#include "common/os_error.h"

namespace prask {
namespace {

std::atomic<uint64_t> startedThreads{0};

}  // namespace

uint64_t Thread::startedCount() { return startedThreads.load(std::memory_order_relaxed); }

Result<pthread_t> Thread::startRaw(Body* body) {
    pthread_attr_t attributes;
    int rc = ::pthread_attr_init(&attributes);
    // pthread calls return their error code, so rc is converted here, not errno.
    if (rc != 0) return fail(errorFromErrno(rc));
    pthread_t handle{};
    rc = ::pthread_attr_setstacksize(&attributes, kThreadStackSize);
    if (rc == 0) rc = ::pthread_attr_setguardsize(&attributes, kThreadGuardSize);
    if (rc == 0) {
        auto threadMain = [](void* raw) -> void* {
            Body* body = static_cast<Body*>(raw);
            AltSignalStack altStack;
            try {
                body->run();
            } catch (...) {
                // Refers to the thrown object; takes no memory of its own.
                body->escaped = std::current_exception();
            }
            return nullptr;
        };
        rc = ::pthread_create(&handle, &attributes, threadMain, body);
    }
    ::pthread_attr_destroy(&attributes);
    // From pthread_create, EAGAIN means a lack of resources or a thread limit, hence the separate
    // mapping.
    if (rc != 0) return fail(rc == EAGAIN ? Error::SystemResources : errorFromErrno(rc));
    startedThreads.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

void Thread::joinQuietly() noexcept {
    if (!joinable_) return;
    ::pthread_join(handle_, nullptr);
    joinable_ = false;
}

void Thread::join() {
    joinQuietly();
    // The exchange empties the record, so a second join throws nothing. A default-constructed or
    // moved-from Thread has no record.
    if (body_ != nullptr && body_->escaped) std::rethrow_exception(std::exchange(body_->escaped, nullptr));
}

}  // namespace prask
