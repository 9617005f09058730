// How long each walk of the tree takes on one root: the parallel load, the
// sequential load and the provenance change count (with a build time of 0,
// so every file it reaches counts). Prints one line per walk with its time
// and the files it found; the three counts must agree. Last, the total size
// of the files' paths: in a deep tree each path grows with the depth, and
// every walk writes each path out, so that total (not the depth) is what a
// walk's cost should follow.
//
//   prask-bench-walk ROOT
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "provenance/staleness_count.h"
#include "system/io_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* walk, double seconds, std::optional<size_t> files) {
    if (files) std::printf("%-12s %8.3f s  %zu files\n", walk, seconds, *files);
    else std::printf("%-12s %8.3f s  failed\n", walk, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: prask-bench-walk ROOT\n", stderr);
        return 2;
    }
    const std::string root = argv[1];
    const std::vector<std::string_view> roots{root};
    prask::IoLayer io;

    Clock::time_point start = Clock::now();
    std::optional<prask::Corpus> parallel = prask::loadCorpusParallel(io, roots, prask::hugePageMemory(), true);
    report("parallel", secondsSince(start), parallel ? std::optional<size_t>(parallel->size()) : std::nullopt);

    start = Clock::now();
    prask::Result<prask::Corpus> sequential = prask::loadCorpusSequential(io, roots, prask::hugePageMemory());
    report("sequential", secondsSince(start), sequential ? std::optional<size_t>(sequential->size()) : std::nullopt);

    start = Clock::now();
    prask::Result<std::vector<std::string>> changed =
        prask::countChangedSinceShelf(io, std::vector<std::string>{root}, 0);
    report("change count", secondsSince(start), changed ? std::optional<size_t>(changed->size()) : std::nullopt);

    if (parallel) {
        uint64_t bytes = 0;
        for (std::string_view path : parallel->paths) bytes += path.size();
        std::printf("%-12s %8.1f MiB\n", "path bytes", double(bytes) / (1024.0 * 1024.0));
    }

    const bool agree = parallel && sequential && changed && parallel->size() == sequential->size() &&
                       sequential->size() == changed->size();
    if (!agree) std::fputs("the walks disagree\n", stderr);
    return agree ? 0 : 1;
}
