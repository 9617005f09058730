#include <cstdio>
#include <string_view>

#include "probe/probe.h"

namespace {

struct ProbeGroup {
    std::string_view name;
    int (*run)(int argc, char** argv, char** envp);
    std::string_view usage;  // the group's words, every subcommand named
};

constexpr ProbeGroup kGroups[] = {
    {"front", prask::probe::runFront, "front ARGS...   run the front end over the test verbs"},
    {"corpus", prask::probe::runCorpus,
     "corpus roots | skipped NAME... | walk [ROOT...] | load [ROOT...] | changed [ROOT...]"},
    {"shelf", prask::probe::runShelf, "shelf build|patch|check ...   write, damage and read codex shelves"},
    {"pattern", prask::probe::runPattern, "pattern parse|nfa|engine [--i] [--u] [--m] [--s] [--x] [--ww] PATTERN"},
    {"search", prask::probe::runSearch, "search calibrate   the calibrated substring search once"},
    {"match", prask::probe::runMatch, "match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE   matching line numbers"},
    {"grep", prask::probe::runGrep, "grep [OPTIONS] PATTERN ROOT...   the walked files, printed grep-style"},
    {"decode", prask::probe::runDecode, "decode ID FILE   FILE transcoded to UTF-8 from encoding id ID"},
    {"store", prask::probe::runStore,
     "store walk|reconcile|scope|files|gen|write-shard|postings|plan|search ...   the index store"},
};

// The usage, on standard output when asked for (status 0), else on standard
// error after a word the binary does not take (status 2).
int usage(bool asked) {
    std::FILE* to = asked ? stdout : stderr;
    std::fputs("usage: prask-probe GROUP ...\n", to);
    for (const ProbeGroup& group : kGroups) std::fprintf(to, "  %.*s\n", int(group.usage.size()), group.usage.data());
    return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    if (argc < 2) return usage(false);
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h") return usage(true);
    for (const ProbeGroup& group : kGroups) {
        // The group sees its own name as argv[0].
        if (group.name == name) return group.run(argc - 1, argv + 1, envp);
    }
    return usage(false);
}
