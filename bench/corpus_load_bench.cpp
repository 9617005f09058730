// How long loadCorpus takes on a large tree in the page cache, against two
// plain multi-threaded open/read/close loops over the same files with the
// same number of threads: one reading into a reused buffer (the least any
// reader must do; the loader should stay within 1.5 times it), and one
// keeping every file's bytes in a heap buffer of its own (the least any
// loader that keeps the bytes must do, done the obvious way). Prints the
// three times and the loader's ratio to each.
//
//   prask-bench-corpus-load [--rounds N] ROOT...
//
// Worker count: ZODE_WORKERS, else the processors capped at 8 (the loader's
// own rule); both loops use the same number.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corpus/corpus.h"
#include "system/io_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs run() on `threads` threads, the calling one included.
template <typename Run>
void onThreads(uint64_t threads, Run run) {
    std::vector<std::thread> pool;
    for (uint64_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
}

// The baseline: threads take paths from one atomic index and read each file
// whole into a reused buffer. Returns the bytes read, so nothing is optimised away.
uint64_t readAll(const std::vector<std::string>& paths, uint64_t threads) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> total{0};
    onThreads(threads, [&] {
        std::vector<char> buffer(4 << 20);
        uint64_t bytes = 0;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < paths.size();) {
            int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<uint64_t>(n);
            ::close(fd);
        }
        total.fetch_add(bytes);
    });
    return total.load();
}

// The same loop keeping the bytes: each file is read into a heap buffer of
// the size fstat reports, and the buffers are kept. The time stops before
// they are freed; `kept` holds them until then.
uint64_t readAndKeepAll(const std::vector<std::string>& paths, uint64_t threads,
                        std::vector<std::unique_ptr<char[]>>& kept) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> total{0};
    kept.resize(paths.size());
    onThreads(threads, [&] {
        uint64_t bytes = 0;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < paths.size();) {
            int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat status;
            if (::fstat(fd, &status) == 0) {
                size_t size = static_cast<size_t>(status.st_size);
                kept[i].reset(new char[size]);
                for (size_t got = 0; got < size;) {
                    ssize_t n = ::read(fd, kept[i].get() + got, size - got);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                    bytes += static_cast<uint64_t>(n);
                }
            }
            ::close(fd);
        }
        total.fetch_add(bytes);
    });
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

    double bestLoad = 1e300, bestPlain = 1e300, bestKept = 1e300;
    for (int round = 0; round < rounds; ++round) {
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
    // Apart from the rounds above, whose memory it would disturb. Like a load,
    // which runs once per process, each round gets fresh memory: the heap
    // returns what the previous round freed, or the later rounds would reuse
    // pages that are already there.
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<char[]>> kept;
        Clock::time_point start = Clock::now();
        uint64_t keptBytes = readAndKeepAll(paths, workers, kept);
        bestKept = std::min(bestKept, millisecondsSince(start));
        kept.clear();
        ::malloc_trim(0);
        if (keptBytes != bodyBytes) {
            std::fprintf(stderr, "the keeping loop read %llu bytes, the loader %llu\n",
                         static_cast<unsigned long long>(keptBytes), static_cast<unsigned long long>(bodyBytes));
            return 2;
        }
    }
    std::printf("files: %zu, bytes: %.1f MiB, workers: %llu, best of %d rounds\n", paths.size(),
                double(bodyBytes) / (1024.0 * 1024.0), static_cast<unsigned long long>(workers), rounds);
    std::printf("loadCorpus:                              %8.1f ms\n", bestLoad);
    std::printf("plain open/read/close:                   %8.1f ms\n", bestPlain);
    std::printf("ratio:                                   %8.2f (at most 1.50)\n", bestLoad / bestPlain);
    std::printf("plain loop keeping each file's bytes:    %8.1f ms\n", bestKept);
    std::printf("ratio to it:                             %8.2f\n", bestLoad / bestKept);
    return 0;
}
