#include "common/futex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace prask {
namespace {

TEST(Futex, MutexSerialisesCriticalSections) {
    FutexMutex mutex;
    uint64_t counter = 0;  // plain: only the mutex protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard guard(mutex);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 8u * 20000u);
}

// A hand-off of numbers through one slot: every wake-up rule is exercised
// (signal with one waiter, broadcast with many) and none may be lost.
TEST(Futex, ConditionLosesNoWakeUp) {
    FutexMutex mutex;
    FutexCondition changed;
    std::vector<int> slot;
    bool done = false;
    uint64_t sum = 0;
    std::vector<std::thread> consumers;
    for (int t = 0; t < 4; ++t) {
        consumers.emplace_back([&] {
            std::lock_guard guard(mutex);
            for (;;) {
                while (slot.empty() && !done) changed.wait(mutex);
                if (slot.empty()) return;
                sum += static_cast<uint64_t>(slot.back());
                slot.pop_back();
            }
        });
    }
    for (int i = 1; i <= 20000; ++i) {
        {
            std::lock_guard guard(mutex);
            slot.push_back(i);
        }
        if (i % 3 == 0) changed.broadcast();
        else changed.signal();
    }
    {
        std::lock_guard guard(mutex);
        done = true;
    }
    changed.broadcast();
    for (std::thread& consumer : consumers) consumer.join();
    EXPECT_EQ(sum, 20000ull * 20001ull / 2);
}

}  // namespace
}  // namespace prask
