// The reader-writer lock of one index, and the one wait on it that could last
// forever: a search started from another search's callback holds the outer
// searches' locks shared while it waits for this one exclusively.
#pragma once

#include <pthread.h>

namespace prask::store {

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

private:
    pthread_rwlock_t rwlock_;
};

}  // namespace prask::store
