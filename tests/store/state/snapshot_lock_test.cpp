// The snapshot lock's waits: a reader never waits for a writer that only
// waits; of threads that hold locks shared while each waits for the next
// one's exclusive side, the one whose wait would close the ring is refused,
// whatever the ring's length; waits outside a ring go on until they get the
// lock. The sleeps only make the intended order likely: every check holds in
// any order. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "store/snapshot.h"
#include "store/state/snapshot_lock.h"
#include "system/io_layer.h"

namespace prask::store {
namespace {

using namespace std::chrono_literals;

TEST(SnapshotLock, AReaderDoesNotWaitForAWaitingWriter) {
    SnapshotLock lock;
    lock.lock_shared();
    std::thread writer([&] {
        lock.lock();
        lock.unlock();
    });
    std::this_thread::sleep_for(20ms);
    auto reader = std::async(std::launch::async, [&] {
        lock.lock_shared();
        lock.unlock_shared();
    });
    // A writer-preferring lock would keep the reader out until the first hold ends.
    EXPECT_EQ(reader.wait_for(10s), std::future_status::ready);
    lock.unlock_shared();
    writer.join();
}

// Thread i holds lock i shared, then waits for lock i + 1 (mod n) unless that
// would close the ring; the number of refused waits.
int refusalsInRing(size_t n) {
    std::vector<SnapshotLock> locks(n);
    std::latch holding(static_cast<std::ptrdiff_t>(n));
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            locks[i].lock_shared();
            holding.arrive_and_wait();
            std::this_thread::sleep_for(i * 10ms);
            SnapshotLock& next = locks[(i + 1) % n];
            if (next.lockUnlessCycle()) {
                next.unlock();
            } else {
                ++refused;
            }
            locks[i].unlock_shared();
        });
    }
    for (std::thread& thread : threads) thread.join();
    return refused.load();
}

TEST(SnapshotLock, OneWaitOfARingIsRefused) {
    // A ring of one: a thread waiting for the lock it holds.
    for (size_t n : {1, 2, 3, 4}) EXPECT_EQ(refusalsInRing(n), 1) << n << " threads";
}

TEST(SnapshotLock, AChainOfWaitsThatEndsAtAFreeThreadWaits) {
    // Thread 1 holds `first` and waits for `second`, held by thread 2, which
    // waits for `third`, held by this thread, which waits on nothing.
    SnapshotLock first, second, third;
    third.lock_shared();
    std::latch holding(3);
    auto waitFor = [&](SnapshotLock& own, SnapshotLock& next, std::chrono::milliseconds pause) {
        return std::async(std::launch::async, [&own, &next, &holding, pause] {
            own.lock_shared();
            holding.arrive_and_wait();
            std::this_thread::sleep_for(pause);
            const bool took = next.lockUnlessCycle();
            if (took) next.unlock();
            own.unlock_shared();
            return took;
        });
    };
    auto one = waitFor(first, second, 20ms);
    auto two = waitFor(second, third, 0ms);
    holding.arrive_and_wait();
    std::this_thread::sleep_for(60ms);
    third.unlock_shared();
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
}

TEST(SnapshotLock, AHoldKeptWhereTradingItWouldCloseACycle) {
    // This thread holds `outer` and, through a query's hold, `inner`; the
    // other holds `inner` and waits for `outer`. Trading the hold for the
    // exclusive side of `inner` would wait for the other thread for ever.
    SnapshotLock outer, inner;
    std::latch holding(2);
    auto other = std::async(std::launch::async, [&] {
        inner.lock_shared();
        holding.arrive_and_wait();
        const bool took = outer.lockUnlessCycle();
        if (took) outer.unlock();
        inner.unlock_shared();
        return took;
    });
    outer.lock_shared();
    bool traded = false;
    bool ran = false;
    {
        inner.lock_shared();
        SnapshotHold hold(inner, 0, nullptr);
        holding.arrive_and_wait();
        std::this_thread::sleep_for(50ms);
        traded = hold.whileExclusive([&] { ran = true; });
    }
    outer.unlock_shared();
    EXPECT_EQ(ran, traded);
    // One of the two gave way, most likely this thread (the other waited first).
    EXPECT_NE(traded, other.get());
}

// A bounded wait gives up once its deadline passes or its cancel bit is set
// (before or during the wait), taking nothing and noting no hold; a free lock
// is taken whatever the bound says.
TEST(SnapshotLock, ABoundedWaitGivesUpAndLeavesNothingHeld) {
    SnapshotLock lock;
    IoLayer clock;
    volatile uint8_t cancel = 1;
    const LockWaitBound cancelled{0, nullptr, &cancel};
    EXPECT_EQ(lock.lockUnlessCycle(cancelled), LockWait::Taken);
    lock.unlock();

    // Held by another thread, shared and then exclusively.
    for (bool exclusive : {false, true}) {
        std::latch holding(2);
        std::latch release(2);
        std::thread other([&] {
            exclusive ? lock.lock() : lock.lock_shared();
            holding.arrive_and_wait();
            release.arrive_and_wait();
            exclusive ? lock.unlock() : lock.unlock_shared();
        });
        holding.arrive_and_wait();
        const LockWaitBound soon{clock.monotonicNs() + 20'000'000, &clock, nullptr};
        EXPECT_EQ(lock.lockUnlessCycle(soon), LockWait::GaveUp);
        EXPECT_EQ(lock.lockUnlessCycle(cancelled), LockWait::GaveUp);
        volatile uint8_t later = 0;
        std::thread setter([&] {
            std::this_thread::sleep_for(20ms);
            __atomic_store_n(const_cast<uint8_t*>(&later), 1, __ATOMIC_RELAXED);
        });
        EXPECT_EQ(lock.lockUnlessCycle(LockWaitBound{0, nullptr, &later}), LockWait::GaveUp);
        setter.join();
        if (exclusive) {
            EXPECT_FALSE(lock.lockSharedWithin(soon));
            EXPECT_FALSE(lock.lockSharedWithin(cancelled));
        }
        release.arrive_and_wait();
        other.join();
    }
    // Had a hold been noted, this wait would count as one for a lock the
    // thread holds, and be refused.
    EXPECT_TRUE(lock.lockUnlessCycle());
    lock.unlock();
}

}  // namespace
}  // namespace prask::store
