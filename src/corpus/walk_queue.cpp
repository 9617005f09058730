/*
 * Hands directories to several workers from one shared list. A worker in take() first spins, then
 * sleeps on the condition, and leaves empty-handed only once `outstanding_` reaches zero. share()
 * appends work and wakes sleepers, and finishOne() wakes them when the last directory is done.
 */
#include "corpus/walk_queue.h"

#include <immintrin.h>

#include <mutex>
#include <new>
#include <stdexcept>

namespace prask {

bool WalkQueue::tryTake(WalkDir& dir) {
    std::lock_guard guard(mutex_);
    if (head_ >= items_.size()) return false;
    // Taken items stay in the vector until clear(); only `head_` moves, so 5 items with `head_` at
    // 2 leave 3 pending.
    dir = items_[head_++];
    pending_.store(items_.size() - head_, std::memory_order_relaxed);
    return true;
}

std::optional<WalkDir> WalkQueue::take() {
    idle_.fetch_add(1, std::memory_order_relaxed);
    uint32_t spins = 0;
    for (;;) {
        WalkDir dir;
        // `pending_` is a hint read without the lock; tryTake() checks again because another
        // worker may have got there first.
        if (pending_.load(std::memory_order_relaxed) != 0 && tryTake(dir)) {
            idle_.fetch_sub(1, std::memory_order_relaxed);
            return dir;
        }
        // An empty queue is not the end: a worker still busy with a directory may share more.
        if (outstanding_.load(std::memory_order_acquire) == 0) {
            idle_.fetch_sub(1, std::memory_order_relaxed);
            return std::nullopt;
        }
        if (spins < kSpinLimit) {
            ++spins;
            _mm_pause();
            continue;
        }
        {
            std::lock_guard guard(mutex_);
            while (head_ >= items_.size() && outstanding_.load(std::memory_order_acquire) != 0) {
                ++waiters_;
                condition_.wait(mutex_);
                --waiters_;
            }
        }
        spins = 0;
    }
}

Error WalkQueue::share(std::span<const WalkDir> dirs) {
    if (dirs.empty()) return Error::None;
    uint64_t sleepers;
    {
        std::lock_guard guard(mutex_);
        try {
            items_.insert(items_.end(), dirs.begin(), dirs.end());
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        } catch (const std::length_error&) {
            return Error::OutOfMemory;
        }
        pending_.store(items_.size() - head_, std::memory_order_relaxed);
        sleepers = waiters_;
    }
    // One new directory or one sleeper needs a single wake-up; 3 directories with 4 sleepers wake
    // all, and those left without work sleep again.
    if (std::min<uint64_t>(dirs.size(), sleepers) == 1) condition_.signal();
    else if (sleepers != 0) condition_.broadcast();
    return Error::None;
}

void WalkQueue::finishOne() {
    // fetch_sub returns the value before the subtraction, so 1 marks the last directory.
    if (outstanding_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Taking the lock orders this against a worker between its test of
    // `outstanding` and its wait, so the broadcast cannot slip in between.
    uint64_t sleepers;
    {
        std::lock_guard guard(mutex_);
        sleepers = waiters_;
    }
    if (sleepers != 0) condition_.broadcast();
}

// Takes no lock, so no worker may be using the queue during the call.
void WalkQueue::clear() {
    items_.clear();
    items_.shrink_to_fit();
    head_ = 0;
    pending_.store(0, std::memory_order_relaxed);
}

}  // namespace prask
