// Reconcile of an unchanged tree beside a plain parallel walk that stats
// every regular file (no ignore rules, no skipped names): the floor of what a
// walk that must notice every change can cost. Prints the best of five runs
// of each in ms, the ratio, what the reconcile did, and the reconcile's trace
// line of one more run (its walk and re-read times) on standard error.
//
//   prask-bench-reconcile [ROOT...]      (run from the tree's directory)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/reconcile.h"
#include "store/state/engine_state.h"
#include "store/walks/parallel_walker.h"
#include "system/run_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Directories to list, shared by the plain walk's threads.
struct PlainQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> dirs;
    size_t busy = 0;
};

void plainWorker(PlainQueue& queue, std::atomic<uint64_t>& files) {
    std::vector<std::string> found;
    for (;;) {
        std::string dir;
        {
            std::unique_lock hold(queue.mutex);
            queue.wake.wait(hold, [&] { return !queue.dirs.empty() || queue.busy == 0; });
            if (queue.dirs.empty()) return;
            dir = std::move(queue.dirs.front());
            queue.dirs.pop_front();
            ++queue.busy;
        }
        found.clear();
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr) {
            while (dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (entry->d_type == DT_DIR) {
                    found.push_back(dir + "/" + entry->d_name);
                } else if (entry->d_type == DT_REG) {
                    struct stat status;
                    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) files.fetch_add(1);
                }
            }
            ::closedir(listing);
        }
        {
            std::lock_guard hold(queue.mutex);
            for (std::string& sub : found) queue.dirs.push_back(std::move(sub));
            --queue.busy;
        }
        queue.wake.notify_all();
    }
}

uint64_t plainWalk(const std::vector<std::string>& roots, size_t workers) {
    PlainQueue queue;
    for (const std::string& root : roots) queue.dirs.push_back(root);
    if (roots.empty()) queue.dirs.push_back(".");
    std::atomic<uint64_t> files{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) threads.emplace_back(plainWorker, std::ref(queue), std::ref(files));
    for (std::thread& thread : threads) thread.join();
    return files.load();
}

template <typename Run>
double bestMs(Run run) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> roots(argv + 1, argv + argc);
    auto opened = prask::store::openStore(roots);
    if (!opened) {
        std::fprintf(stderr, "openStore failed\n");
        return 1;
    }
    prask::store::EngineState& state = **opened;
    // Let the times of files written just before the open settle.
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(prask::store::kClockMargin) * 2));
    prask::store::ReconcileOutcome last;
    auto reconcile = [&] {
        auto outcome = prask::store::reconcileIndex(state);
        if (outcome) last = *outcome;
    };
    reconcile();
    const double reconcileMs = bestMs(reconcile);
    // One more with the reconcile's own trace line: its walk and re-read apart.
    prask::runState.lens |= static_cast<uint32_t>(prask::TraceLens::Reconcile);
    reconcile();
    prask::runState.lens = 0;
    const size_t workers = prask::store::walkWorkerCount();
    uint64_t plainFiles = 0;
    const double plainMs = bestMs([&] { plainFiles = plainWalk(roots, workers); });
    std::printf("reconcile  %8.1f ms  (%llu files, reread %llu, removed %llu, %s)\n", reconcileMs,
                static_cast<unsigned long long>(last.walked), static_cast<unsigned long long>(last.reread),
                static_cast<unsigned long long>(last.removed), last.complete ? "complete" : "incomplete");
    std::printf("plain walk %8.1f ms  (%llu files stat'ed, %zu threads)\n", plainMs,
                static_cast<unsigned long long>(plainFiles), workers);
    std::printf("ratio      %8.2fx  (aim: at most 1.3x)\n", reconcileMs / plainMs);
    return 0;
}
