#include "store/state/snapshot_lock.h"

#include <time.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <span>
#include <vector>

#include "system/io_layer.h"

namespace prask::store {
namespace {

// The longest single wait of a bounded one: how late a cancel bit set while
// the lock is awaited is seen.
constexpr int64_t kWaitSliceNs = 2'000'000;

// The snapshot locks this thread holds shared, outermost first: more than
// one when a search runs inside another's callback.
thread_local std::vector<const SnapshotLock*> held;

// A thread inside lockUnlessCycle that holds snapshot locks: what it holds
// and the lock it waits for. Lives on that thread's stack; listed under
// `registry` for as long as the thread waits, during which its `held` list
// does not change.
struct Waiter {
    std::span<const SnapshotLock* const> holds;
    const SnapshotLock* awaited;
    Waiter* next = nullptr;
    // Scratch of one cycle check, under `registry`.
    bool reached = false;
};

constinit std::mutex registry;
constinit Waiter* waiting = nullptr;  // under `registry`

bool holdsAny(std::span<const SnapshotLock* const> locks, const SnapshotLock* lock) {
    return std::ranges::find(locks, lock) != locks.end();
}

// Under `registry`: whether waiting for `wanted` while holding `mine` would
// close a cycle. The waiters that hold `wanted` delay it until their own waits
// end, so the locks they wait for delay it too, and so on; the wait closes a
// cycle when one of those is in `mine`. A few threads wait at a time: the
// repeated passes cost less than a set would.
bool closesCycle(const SnapshotLock* wanted, std::span<const SnapshotLock* const> mine) {
    if (holdsAny(mine, wanted)) return true;
    for (Waiter* waiter = waiting; waiter != nullptr; waiter = waiter->next) waiter->reached = false;
    bool grew = true;
    while (grew) {
        grew = false;
        for (Waiter* waiter = waiting; waiter != nullptr; waiter = waiter->next) {
            if (waiter->reached) continue;
            bool delays = holdsAny(waiter->holds, wanted);
            for (const Waiter* other = waiting; other != nullptr && !delays; other = other->next) {
                delays = other->reached && holdsAny(waiter->holds, other->awaited);
            }
            if (!delays) continue;
            if (holdsAny(mine, waiter->awaited)) return true;
            waiter->reached = true;
            grew = true;
        }
    }
    return false;
}

// Takes the lock through `attempt` (trylock with no time given, else a wait
// until that time on CLOCK_MONOTONIC; 0: taken) until `bound` is reached. The
// waits are sliced so that the cancel bit is read again as they go, and the
// deadline on the bound's own clock, which need not be the system's.
template <class Attempt>
bool takeWithin(const LockWaitBound& bound, Attempt attempt) {
    while (true) {
        if (attempt(nullptr) == 0) return true;
        if (bound.reached()) return false;
        int64_t wait = kWaitSliceNs;
        if (bound.deadline != 0) {
            wait = static_cast<int64_t>(std::min<WallNanos>(wait, bound.deadline - bound.clock->monotonicNs()));
        }
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        const int64_t end = until.tv_nsec + std::max<int64_t>(wait, 0);
        until.tv_sec += end / 1'000'000'000;
        until.tv_nsec = end % 1'000'000'000;
        if (attempt(&until) == 0) return true;
    }
}

}  // namespace

bool LockWaitBound::reached() const {
    if (cancel != nullptr && (__atomic_load_n(cancel, __ATOMIC_RELAXED) & 1) != 0) return true;
    return deadline != 0 && clock->monotonicNs() >= deadline;
}

SnapshotLock::SnapshotLock() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_READER_NP);
    pthread_rwlock_init(&rwlock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

SnapshotLock::~SnapshotLock() { pthread_rwlock_destroy(&rwlock_); }

void SnapshotLock::lock() { pthread_rwlock_wrlock(&rwlock_); }

void SnapshotLock::unlock() { pthread_rwlock_unlock(&rwlock_); }

void SnapshotLock::lock_shared() {
    // Noted first: a failed note throws with nothing taken.
    held.push_back(this);
    pthread_rwlock_rdlock(&rwlock_);
}

void SnapshotLock::unlock_shared() {
    pthread_rwlock_unlock(&rwlock_);
    // The innermost hold of this lock.
    held.erase(std::next(std::find(held.rbegin(), held.rend(), this)).base());
}

bool SnapshotLock::lockSharedWithin(const LockWaitBound& bound) {
    if (!bound.bounded()) {
        lock_shared();
        return true;
    }
    held.push_back(this);
    const bool took = takeWithin(bound, [this](const timespec* until) {
        return until == nullptr ? pthread_rwlock_tryrdlock(&rwlock_)
                                : pthread_rwlock_clockrdlock(&rwlock_, CLOCK_MONOTONIC, until);
    });
    if (!took) held.pop_back();
    return took;
}

bool SnapshotLock::lockWithin(const LockWaitBound& bound) {
    if (!bound.bounded()) {
        lock();
        return true;
    }
    return takeWithin(bound, [this](const timespec* until) {
        return until == nullptr ? pthread_rwlock_trywrlock(&rwlock_)
                                : pthread_rwlock_clockwrlock(&rwlock_, CLOCK_MONOTONIC, until);
    });
}

bool SnapshotLock::lockUnlessCycle() { return lockUnlessCycle(LockWaitBound{}) == LockWait::Taken; }

LockWait SnapshotLock::lockUnlessCycle(const LockWaitBound& bound) {
    // A thread that holds no snapshot lock delays no one, so no wait of the
    // others' leads back to it.
    if (held.empty()) return lockWithin(bound) ? LockWait::Taken : LockWait::GaveUp;
    Waiter self{held, this};
    {
        // The check and the listing are one step: of two threads about to
        // wait for each other, the second sees the first.
        std::lock_guard guard(registry);
        if (closesCycle(this, held)) return LockWait::Cycle;
        self.next = waiting;
        waiting = &self;
    }
    const bool took = lockWithin(bound);
    std::lock_guard guard(registry);
    Waiter** link = &waiting;
    while (*link != &self) link = &(*link)->next;
    *link = self.next;
    return took ? LockWait::Taken : LockWait::GaveUp;
}

}  // namespace prask::store
