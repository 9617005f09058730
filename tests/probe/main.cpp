#include <cstdio>
#include <string_view>

#include "probe/probe.h"

namespace {

struct ProbeGroup {
    std::string_view name;
    int (*run)(int argc, char** argv, char** envp);
    std::string_view usage;
};

constexpr ProbeGroup kGroups[] = {
    {"front", prask::probe::runFront, "front ARGS...   run the front end over the test verbs"},
    {"corpus", prask::probe::runCorpus, "corpus roots | skipped NAME... | walk ROOT... | load ROOT..."},
    {"shelf", prask::probe::runShelf, "shelf build|patch|check ...   write, damage and read codex shelves"},
    {"pattern", prask::probe::runPattern, "pattern parse|nfa|engine [--i] [--u] [--m] [--s] [--x] [--ww] PATTERN"},
    {"search", prask::probe::runSearch, "search calibrate   the calibrated substring search once"},
    {"match", prask::probe::runMatch, "match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE   matching line numbers"},
    {"grep", prask::probe::runGrep, "grep [OPTIONS] PATTERN ROOT...   the walked files, printed grep-style"},
    {"decode", prask::probe::runDecode, "decode ID FILE   FILE transcoded to UTF-8 from encoding id ID"},
    {"store", prask::probe::runStore, "store walk|files|gen|write-shard ...   the index store"},
};

int usage() {
    std::fputs("usage: prask-probe GROUP ...\n", stderr);
    for (const ProbeGroup& group : kGroups) std::fprintf(stderr, "  %.*s\n", int(group.usage.size()), group.usage.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    if (argc < 2) return usage();
    std::string_view name = argv[1];
    for (const ProbeGroup& group : kGroups) {
        // The group sees its own name as argv[0].
        if (group.name == name) return group.run(argc - 1, argv + 1, envp);
    }
    return usage();
}
