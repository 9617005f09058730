// "store files ROOT...": the file table openStore builds.
// "store gen": the store generation.
// "store write-shard OUT [--build-time NS] [--as NAME=FILE]... PATH...": a content shard.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"
#include "common/path.h"
#include "common/whole_file.h"
#include "probe/probe.h"
#include "store/engine_state.h"
#include "store/store_root_walk.h"
#include "support/shard_writer.h"

namespace prask::probe {
namespace {

int failWith(Error error) {
    std::fprintf(stderr, "prask-probe: %.*s\n", int(errorName(error).size()), errorName(error).data());
    return 2;
}

// One file a line: path, size, line count, first NUL offset ("-" for none)
// and where the bytes came from, separated by tabs.
int files(std::vector<std::string> roots) {
    auto state = store::openStore(roots);
    if (!state) return failWith(state.error());
    const store::FileTable& table = (*state)->files;
    for (size_t i = 0; i < table.size(); ++i) {
        std::string nul = table.firstNul[i] ? std::to_string(*table.firstNul[i]) : "-";
        std::printf("%.*s\t%zu\t%u\t%s\t%s\n", int(table.paths[i].size()), table.paths[i].data(), table.contents[i].size(),
                    table.lineCounts[i], nul.c_str(), table.sources[i] == store::ContentSource::Shard ? "shard" : "disk");
    }
    return 0;
}

int generation() {
    auto text = store::readPairGen();
    if (!text) return failWith(text.error());
    std::printf("[%s]\n", text->c_str());
    return 0;
}

// Adds the file at `file` under the stored name `name`; directories are walked.
bool addEntries(std::vector<test::ShardEntry>& entries, const std::string& name, const std::string& file) {
    auto bytes = readWholeFile(file.c_str(), SIZE_MAX, FileSource::Named);
    if (bytes) {
        entries.push_back({std::string(stripDotSlash(name)), std::move(*bytes)});
        return true;
    }
    if (bytes.error() != Error::IsDir) return false;
    std::string root = file;
    auto walk = store::walkStoreRoots(std::span(&root, 1), nullptr);
    if (!walk) return false;
    for (const std::string& path : walk->files) {
        if (!addEntries(entries, path, path)) return false;
    }
    return true;
}

int writeShard(int argc, char** argv) {
    if (argc < 1) return 2;
    std::string out = argv[0];
    int64_t buildTime = static_cast<int64_t>(readWallClock());
    std::vector<test::ShardEntry> entries;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--build-time" && i + 1 < argc) {
            buildTime = std::stoll(argv[++i]);
        } else if (word == "--as" && i + 1 < argc) {
            std::string pair = argv[++i];
            size_t equals = pair.find('=');
            if (equals == std::string::npos || !addEntries(entries, pair.substr(0, equals), pair.substr(equals + 1))) {
                return failWith(Error::FileNotFound);
            }
        } else if (!addEntries(entries, argv[i], argv[i])) {
            return failWith(Error::FileNotFound);
        }
    }
    return test::replaceFile(out, test::shardBytes(entries, buildTime)) ? 0 : failWith(Error::InputOutput);
}

}  // namespace

int runStore(int argc, char** argv, char**) {
    std::string_view verb = argc >= 2 ? argv[1] : "";
    if (verb == "files") return files(std::vector<std::string>(argv + 2, argv + argc));
    if (verb == "gen" && argc == 2) return generation();
    if (verb == "write-shard") return writeShard(argc - 2, argv + 2);
    std::fputs("usage: prask-probe store files ROOT... | gen | write-shard OUT [--build-time NS] [--as NAME=FILE]... PATH...\n",
               stderr);
    return 2;
}

}  // namespace prask::probe
