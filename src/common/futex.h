// A mutex and a condition variable built directly on Linux futexes, small
// enough to sit in a shared work queue and constant-initialisable.
//
// FutexMutex: one 32-bit word, 0 unlocked, 1 locked, 2 locked with sleepers;
// unlock makes a system call only when someone may be sleeping.
//
// FutexCondition: a state word (low 16 bits: waiting threads, high 16 bits:
// pending signals) and an epoch word that waiters sleep on. A signal given
// after a waiter registered but before it fell asleep changes the epoch, so the
// futex wait returns at once and no wake-up is lost. As with any condition
// variable, waiters re-test their predicate after waking.
#pragma once

#include <atomic>
#include <cstdint>

namespace prask {

class FutexMutex {
public:
    constexpr FutexMutex() = default;
    FutexMutex(const FutexMutex&) = delete;
    FutexMutex& operator=(const FutexMutex&) = delete;

    void lock();
    void unlock();

private:
    std::atomic<uint32_t> word_{0};
};

class FutexCondition {
public:
    constexpr FutexCondition() = default;
    FutexCondition(const FutexCondition&) = delete;
    FutexCondition& operator=(const FutexCondition&) = delete;

    // Releases the held mutex, sleeps until signalled, retakes the mutex.
    void wait(FutexMutex& mutex);
    // Wakes one waiter, when some waiter has no pending signal yet.
    void signal();
    // Wakes every waiter.
    void broadcast();

private:
    std::atomic<uint32_t> state_{0};
    std::atomic<uint32_t> epoch_{0};
};

// The raw operations, for callers with their own protocol.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected);
void futexWake(std::atomic<uint32_t>& word, int count);

}  // namespace prask
