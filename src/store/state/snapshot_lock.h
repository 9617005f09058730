// The reader-writer lock of one index, and the one wait on it that could last
// forever: a search started from another search's callback holds the outer
// searches' locks shared while it waits for this one exclusively.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "common/wall_clock.h"

namespace prask {
class IoLayer;
}

namespace prask::store {

// How long a caller lets a wait for the lock last: until a deadline on the
// clock of `clock` passes, or until bit 0 of the caller's `cancel` byte is set
// (by any thread, at any time). Neither given: for as long as it takes.
struct LockWaitBound {
    WallNanos deadline = 0;  // monotonic nanoseconds of `clock`; 0: none
    IoLayer* clock = nullptr;  // needed with a deadline
    const volatile uint8_t* cancel = nullptr;

    bool bounded() const { return deadline != 0 || cancel != nullptr; }
    // The deadline has passed or the cancel bit is set.
    bool reached() const;
};

enum class LockWait : uint8_t {
    Taken,
    Cycle,   // not taken: the wait would close a cycle of waits
    GaveUp,  // not taken: the bound was reached first
};

// Readers are preferred: a reader waits only while a writer holds the lock,
// never for a writer that is still waiting. A writer (the reconcile, the
// refresh of the ignored list) never waits for another lock while it holds
// one, so only exclusive waits can close a cycle, and lockUnlessCycle is the
// wait that checks.
class SnapshotLock {
public:
    SnapshotLock();
    ~SnapshotLock();
    SnapshotLock(const SnapshotLock&) = delete;
    SnapshotLock& operator=(const SnapshotLock&) = delete;

    void lock();
    void unlock();
    // The calling thread's shared holds are noted for the cycle check; the
    // thread that takes a hold releases it.
    void lock_shared();
    void unlock_shared();

    // Takes the lock exclusively, as lock() does, unless the calling thread
    // holds snapshot locks shared and a thread that holds this one waits,
    // directly or through other waiting threads, for one of those: that wait
    // would never end, so nothing is taken and the result is false. Costs a
    // process-wide mutex only for a thread that holds some snapshot lock.
    [[nodiscard]] bool lockUnlessCycle();
    // The same, waiting no longer than `bound` allows: a lock that is free is
    // taken whatever the bound says; one that is not is waited for only until
    // the bound is reached.
    [[nodiscard]] LockWait lockUnlessCycle(const LockWaitBound& bound);
    // lock_shared, waiting no longer than `bound` allows; false: not taken.
    [[nodiscard]] bool lockSharedWithin(const LockWaitBound& bound);

private:
    bool lockWithin(const LockWaitBound& bound);

    pthread_rwlock_t rwlock_;
};

}  // namespace prask::store
