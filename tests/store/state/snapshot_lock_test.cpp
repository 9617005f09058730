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

}  // namespace
}  // namespace prask::store
