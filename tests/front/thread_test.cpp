/*
 * Checks a thread's stack, guard and signal stack sizes from inside it, that destroying moved
 * handles waits for their threads, and that a bad_alloc leaving a thread's body exits the process
 * with code 2.
 */
#include "front/thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <vector>

#include "common/alt_signal_stack.h"

namespace prask {
namespace {

TEST(Thread, StackGuardAndSignalStackOfEveryThread) {
    size_t stackSize = 0, guardSize = 0, altSize = 0;
    bool altEnabled = false;
    Result<Thread> thread = Thread::start([&] {
        pthread_attr_t attributes;
        // A failure here returns from the lambda only; the sizes then stay 0 and the checks after
        // the join fail.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_getguardsize(&attributes, &guardSize);
        pthread_attr_destroy(&attributes);
        stack_t alt{};
        sigaltstack(nullptr, &alt);
        altEnabled = (alt.ss_flags & SS_DISABLE) == 0;
        altSize = alt.ss_size;
    });
    ASSERT_TRUE(thread);
    // The thread writes this test's locals by reference, so they are read only after the join.
    thread->join();
    EXPECT_EQ(stackSize, kThreadStackSize);
    EXPECT_EQ(guardSize, kThreadGuardSize);
    EXPECT_TRUE(altEnabled);
    EXPECT_EQ(altSize, AltSignalStack::kSize);
}

TEST(Thread, JoinedByTheDestructorAndMovable) {
    std::atomic<int> ran{0};
    {
        // No explicit join: closing this scope destroys the handles, and 8 is certain only if that
        // waits.
        std::vector<Thread> threads;
        for (int i = 0; i < 8; ++i) {
            Result<Thread> thread = Thread::start([&ran] { ran.fetch_add(1); });
            ASSERT_TRUE(thread);
            threads.push_back(std::move(*thread));
        }
    }
    EXPECT_EQ(ran.load(), 8);
}

TEST(ThreadDeathTest, RunningOutOfMemoryOnAThreadTakesTheOutOfMemoryExit) {
    // The child re-executes the test binary instead of just forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Result<Thread> thread = Thread::start([] { throw std::bad_alloc(); });
            if (thread) thread->join();
        },
        testing::ExitedWithCode(2), "oom: allocation failed\nzode: note: scope the query");
}

}  // namespace
}  // namespace prask
