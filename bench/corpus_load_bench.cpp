// How long loadCorpus takes on a large tree in the page cache, against a
// plain multi-threaded open/read/close loop over the same files with the same
// number of threads (the least any loader must do). Prints both times and
// their ratio; the loader should stay within 1.5 times the plain loop.
//
//   prask-bench-corpus-load [--rounds N] ROOT...
//
// Worker count: ZODE_WORKERS, else the processors capped at 8 (the loader's
// own rule); the baseline uses the same number.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corpus/corpus.h"
#include "front/io_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The baseline: threads take paths from one atomic index and read each file
// whole into a reused buffer. Returns the bytes read, so nothing is optimised away.
uint64_t readAll(const std::vector<std::string>& paths, uint64_t threads) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> total{0};
    auto run = [&] {
        std::vector<char> buffer(4 << 20);
        uint64_t bytes = 0;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < paths.size();) {
            int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<uint64_t>(n);
            ::close(fd);
        }
        total.fetch_add(bytes);
    };
    std::vector<std::thread> pool;
    for (uint64_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
    return total.load();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<std::string_view> roots;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else roots.push_back(arg);
    }
    if (roots.empty()) roots.push_back(".");
    const uint64_t workers = prask::loaderWorkerCount();
    prask::IoLayer io;

    // The first load warms the page cache and gives the file list.
    std::vector<std::string> paths;
    uint64_t bodyBytes = 0;
    {
        prask::Result<prask::Corpus> corpus = prask::loadCorpus(io, roots);
        if (!corpus) {
            std::fprintf(stderr, "load failed: %s\n", std::string(prask::errorName(corpus.error())).c_str());
            return 2;
        }
        for (std::string_view path : corpus->paths) paths.emplace_back(path);
        bodyBytes = corpus->body_bytes;
    }
    readAll(paths, workers);

    double bestLoad = 1e300, bestPlain = 1e300, bestWalk = 1e300, bestCompact = 1e300;
    for (int round = 0; round < rounds; ++round) {
        // The two phases of a default load, apart.
        Clock::time_point phase = Clock::now();
        std::optional<prask::Corpus> scattered = prask::loadCorpusParallel(io, roots, prask::pageMemory());
        bestWalk = std::min(bestWalk, millisecondsSince(phase));
        if (scattered) {
            phase = Clock::now();
            prask::compactCorpus(*scattered, prask::pageMemory());
            bestCompact = std::min(bestCompact, millisecondsSince(phase));
            prask::freeCorpus(*scattered);
        }

        Clock::time_point start = Clock::now();
        prask::Result<prask::Corpus> corpus = prask::loadCorpus(io, roots);
        bestLoad = std::min(bestLoad, millisecondsSince(start));
        if (!corpus || corpus->size() != paths.size()) {
            std::fprintf(stderr, "the tree changed during the benchmark\n");
            return 2;
        }
        prask::freeCorpus(*corpus);

        start = Clock::now();
        uint64_t bytes = readAll(paths, workers);
        bestPlain = std::min(bestPlain, millisecondsSince(start));
        if (bytes != bodyBytes) {
            std::fprintf(stderr, "the plain loop read %llu bytes, the loader %llu\n",
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bodyBytes));
            return 2;
        }
    }
    std::printf("files: %zu, bytes: %.1f MiB, workers: %llu, best of %d rounds\n", paths.size(),
                double(bodyBytes) / (1024.0 * 1024.0), static_cast<unsigned long long>(workers), rounds);
    std::printf("loadCorpus:            %8.1f ms\n", bestLoad);
    std::printf("plain open/read/close: %8.1f ms\n", bestPlain);
    std::printf("ratio:                 %8.2f (at most 1.50)\n", bestLoad / bestPlain);
    std::printf("  parallel walk and read: %8.1f ms\n", bestWalk);
    std::printf("  compaction:             %8.1f ms\n", bestCompact);
    return 0;
}
