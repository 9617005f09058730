// The one queue of directories shared by the corpus loader's workers.
//
// Each worker walks depth-first on a private stack and touches the queue only
// when its stack runs dry, or to give away the older half of its stack while
// another worker is idle. `outstanding` counts directories queued anywhere
// (here or on any private stack) or being listed; the walk is over when it
// reaches 0. A worker adds the directories it found before it subtracts the
// one it finished, so the count cannot touch 0 while work remains, and the
// worker that brings it to 0 wakes every sleeper.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/futex.h"
#include "corpus/dir_matcher.h"

namespace prask {

// A directory the walk found, kept as its name below its parent: the memory
// of a walk grows with the number of directories, not with the sum of their
// path lengths (a tree 40,000 levels deep holds 40,000 names, not 40,000
// paths of up to 40,000 components). Paths are rebuilt from the chain
// (WalkPaths, load_walk.h).
struct WalkNode {
    const WalkNode* parent = nullptr;  // null for a root
    std::string_view name = {};        // for a root: its path as the walk spells it (walkRootPath)
    size_t depth = 0;                  // levels below the root
};

// One directory to list.
struct WalkDir {
    const WalkNode* node = nullptr;
    int root_fd = -1;            // the open root it lies under
    uint32_t root_index = 0;     // that root's place among the run's roots
    uint64_t root_depth = 0;     // components of the root it lies under
    DirMatcherRef matcher = {};  // innermost ignore node for its entries
};

class WalkQueue {
public:
    // Waiting workers spin this many pause hints before they sleep.
    static constexpr uint32_t kSpinLimit = 262143;

    explicit WalkQueue(std::pmr::memory_resource* memory) : items_(memory) {}
    WalkQueue(const WalkQueue&) = delete;
    WalkQueue& operator=(const WalkQueue&) = delete;

    // The next directory, waiting while other workers may still find some;
    // nullopt once the walk is over.
    std::optional<WalkDir> take();

    // Appends directories already counted in `outstanding` and wakes sleepers:
    // one when one item meets one sleeper, all otherwise. OutOfMemory when the
    // queue cannot grow (nothing is appended then).
    Error share(std::span<const WalkDir> dirs);

    void addOutstanding(int64_t count) { outstanding_.fetch_add(count, std::memory_order_relaxed); }

    // One directory is done; the last one wakes every waiter.
    void finishOne();

    // Whether some worker is looking for work: a hint to share.
    bool anyIdle() const { return idle_.load(std::memory_order_relaxed) != 0; }

    // Forgets the items; the walk must be over.
    void clear();

private:
    bool tryTake(WalkDir& dir);

    std::pmr::vector<WalkDir> items_;  // items before head_ are taken
    size_t head_ = 0;
    uint64_t waiters_ = 0;
    std::atomic<int64_t> outstanding_{0};
    std::atomic<uint64_t> pending_{0};  // items not yet taken; read without the lock as a hint
    FutexMutex mutex_;
    FutexCondition condition_;
    std::atomic<uint32_t> idle_{0};
};

}  // namespace prask
