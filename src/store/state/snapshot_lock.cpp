#include "store/state/snapshot_lock.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <span>
#include <vector>

namespace prask::store {
namespace {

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

}  // namespace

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

bool SnapshotLock::lockUnlessCycle() {
    // A thread that holds no snapshot lock delays no one, so no wait of the
    // others' leads back to it.
    if (held.empty()) {
        lock();
        return true;
    }
    Waiter self{held, this};
    {
        // The check and the listing are one step: of two threads about to
        // wait for each other, the second sees the first.
        std::lock_guard guard(registry);
        if (closesCycle(this, held)) return false;
        self.next = waiting;
        waiting = &self;
    }
    lock();
    std::lock_guard guard(registry);
    Waiter** link = &waiting;
    while (*link != &self) link = &(*link)->next;
    *link = self.next;
    return true;
}

}  // namespace prask::store
