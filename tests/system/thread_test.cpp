/*
 * Starts real threads through Thread::start and checks what they run with, how they end and where
 * their exceptions go. The bodies write to locals of the test, so those are read only after a
 * join, explicit or by the destructor.
 */
#include "system/thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/alt_signal_stack.h"

namespace prask {
namespace {

TEST(Thread, StackGuardAndSignalStackOfEveryThread) {
    size_t stackSize = 0, guardSize = 0, altSize = 0;
    bool altEnabled = false;
    Result<Thread> thread = Thread::start([&] {
        pthread_attr_t attributes;
        // A failed assertion returns from this lambda only; the sizes then stay 0 and the checks
        // after the join fail as well.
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
    thread->join();
    EXPECT_EQ(stackSize, kThreadStackSize);
    EXPECT_EQ(guardSize, kThreadGuardSize);
    EXPECT_TRUE(altEnabled);
    EXPECT_EQ(altSize, AltSignalStack::kSize);
}

TEST(Thread, JoinedByTheDestructorAndMovable) {
    std::atomic<int> ran{0};
    {
        // Growing the vector moves threads that may still be running. The inner scope destroys
        // them all, and that joins them, so the count is final when it is read.
        std::vector<Thread> threads;
        for (int i = 0; i < 8; ++i) {
            Result<Thread> thread = Thread::start([&ran] { ran.fetch_add(1); });
            ASSERT_TRUE(thread);
            threads.push_back(std::move(*thread));
        }
    }
    EXPECT_EQ(ran.load(), 8);
}

// What leaves a body comes back in the joining thread, once; a library host
// gets it as an error instead of losing its process.
TEST(Thread, WhatABodyThrowsIsThrownByJoin) {
    Result<Thread> thread = Thread::start([] { throw std::bad_alloc(); });
    ASSERT_TRUE(thread);
    EXPECT_THROW(thread->join(), std::bad_alloc);
    // The first join already handed the exception over, so a second one returns quietly.
    EXPECT_NO_THROW(thread->join());

    Result<Thread> other = Thread::start([] { throw std::length_error("too long"); });
    ASSERT_TRUE(other);
    EXPECT_THROW(other->join(), std::length_error);

    // Left to the destructor, it is dropped.
    EXPECT_NO_THROW({ Result<Thread> dropped = Thread::start([] { throw std::bad_alloc(); }); });
}

}  // namespace
}  // namespace prask
