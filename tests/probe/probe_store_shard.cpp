// "store write-shard OUT [--build-time NS] [--as NAME=FILE]... PATH...": writes
// a content shard to OUT (a temporary file renamed into place) holding each
// PATH's bytes under its name without "./" (a directory: the files of the
// store's walk of it), and each FILE's bytes under NAME, in order. The build
// time is now unless given (nanoseconds since the epoch).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/path.h"
#include "common/wall_clock.h"
#include "common/whole_file.h"
#include "probe/probe.h"
#include "store/walks/store_root_walk.h"
#include "support/shard_writer.h"

namespace prask::probe {
namespace {

bool addEntries(std::vector<test::ShardEntry>& entries, std::string_view name, const std::string& file) {
    auto bytes = readWholeFile(file.c_str(), SIZE_MAX, FileSource::Named);
    if (bytes) {
        entries.push_back({std::string(stripDotSlash(name)), std::move(*bytes)});
        return true;
    }
    if (bytes.error() != Error::IsDir) return false;
    auto walk = store::walkStoreRoots(std::span(&file, 1), nullptr);
    if (!walk) return false;
    for (const std::string& path : walk->files) {
        if (!addEntries(entries, path, path)) return false;
    }
    return true;
}

int usage() {
    std::fputs("usage: prask-probe store write-shard OUT [--build-time NS] [--as NAME=FILE]... PATH...\n", stderr);
    return 2;
}

}  // namespace

int runStoreWriteShard(int argc, char** argv, char**) {
    if (argc < 3) return usage();
    const std::string out = argv[2];
    auto build_time = static_cast<int64_t>(readWallClock());
    std::vector<test::ShardEntry> entries;
    for (int i = 3; i < argc; ++i) {
        const std::string_view word = argv[i];
        bool added = true;
        if (word == "--build-time" && i + 1 < argc) {
            build_time = std::strtoll(argv[++i], nullptr, 10);
        } else if (word == "--as" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) return usage();
            added = addEntries(entries, std::string_view(pair).substr(0, equals), pair.substr(equals + 1));
        } else {
            added = addEntries(entries, word, std::string(word));
        }
        if (!added) {
            std::fprintf(stderr, "prask-probe: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    if (!test::replaceFile(out, test::shardBytes(entries, build_time))) {
        std::fprintf(stderr, "prask-probe: cannot write %s\n", out.c_str());
        return 2;
    }
    return 0;
}

}  // namespace prask::probe
