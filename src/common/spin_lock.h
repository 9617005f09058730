// One-byte spin lock: an atomic exchange of 1, repeated with a processor pause
// hint until it returns 0; released by storing 0. Used for the short critical
// sections of process-wide state (stdout, the keep capture, small caches), where
// the holder never blocks. Constant-initialisable and trivially destructible, so
// it can sit in static records that outlive every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <immintrin.h>

namespace prask {

class SpinLock {
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() {
        while (state_.exchange(1, std::memory_order_acquire) != 0) _mm_pause();
    }
    void unlock() { state_.store(0, std::memory_order_release); }

private:
    std::atomic<uint8_t> state_{0};
};

}  // namespace prask
