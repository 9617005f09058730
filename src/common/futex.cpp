#include "common/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace prask {

// std::atomic<uint32_t> is a plain 32-bit word, which is what the kernel reads.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    // EINTR and EAGAIN (the value already changed) both just return: callers loop.
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word, int count) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void FutexMutex::lock() {
    uint32_t expected = 0;
    if (word_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    // Contended: mark sleepers present (2) and sleep until the word is 0.
    if (expected != 2) expected = word_.exchange(2, std::memory_order_acquire);
    while (expected != 0) {
        futexWait(word_, 2);
        expected = word_.exchange(2, std::memory_order_acquire);
    }
}

void FutexMutex::unlock() {
    if (word_.exchange(0, std::memory_order_release) == 2) futexWake(word_, 1);
}

namespace {

constexpr uint32_t kOneWaiter = 1;
constexpr uint32_t kWaiterMask = 0xFFFF;
constexpr uint32_t kOneSignal = 1u << 16;
constexpr uint32_t kSignalMask = 0xFFFFu << 16;

}  // namespace

void FutexCondition::wait(FutexMutex& mutex) {
    // Registered as a waiter while the mutex is still held, so a signaller
    // that changes the predicate under the mutex sees this waiter.
    state_.fetch_add(kOneWaiter, std::memory_order_relaxed);
    uint32_t epoch = epoch_.load(std::memory_order_acquire);
    mutex.unlock();
    for (;;) {
        futexWait(epoch_, epoch);
        epoch = epoch_.load(std::memory_order_acquire);
        // Consume one pending signal, leaving as a waiter at the same time.
        uint32_t state = state_.load(std::memory_order_relaxed);
        bool consumed = false;
        while ((state & kSignalMask) != 0) {
            if (state_.compare_exchange_weak(state, state - kOneWaiter - kOneSignal, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                consumed = true;
                break;
            }
        }
        if (consumed) break;
    }
    mutex.lock();
}

void FutexCondition::signal() {
    uint32_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t waiters = state & kWaiterMask;
        uint32_t signals = (state & kSignalMask) >> 16;
        if (waiters <= signals) return;
        if (state_.compare_exchange_weak(state, state + kOneSignal, std::memory_order_release,
                                         std::memory_order_relaxed)) {
            epoch_.fetch_add(1, std::memory_order_release);
            futexWake(epoch_, 1);
            return;
        }
    }
}

void FutexCondition::broadcast() {
    uint32_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t waiters = state & kWaiterMask;
        uint32_t signals = (state & kSignalMask) >> 16;
        if (waiters <= signals) return;
        uint32_t target = (state & kWaiterMask) | (waiters << 16);
        if (state_.compare_exchange_weak(state, target, std::memory_order_release, std::memory_order_relaxed)) {
            epoch_.fetch_add(1, std::memory_order_release);
            futexWake(epoch_, INT_MAX);
            return;
        }
    }
}

}  // namespace prask
