#include <cstdio>
#include <string_view>

#include "probe/probe.h"

namespace {

// How a group reads the words after its name: as its own, after a
// subcommand word, or all handed to the front end (whose `--help` is one of
// the things it runs).
enum class Words { Own, AfterSubcommand, FrontEnd };

struct ProbeGroup {
    std::string_view name;
    int (*run)(int argc, char** argv, char** envp);
    std::string_view usage;  // the group's words, every subcommand named
    Words words;
};

constexpr ProbeGroup kGroups[] = {
    {"front", prask::probe::runFront, "front ARGS...   run the front end over the test verbs", Words::FrontEnd},
    {"corpus", prask::probe::runCorpus,
     "corpus roots | skipped NAME... | walk [ROOT...] | load [ROOT...] | changed [ROOT...]", Words::AfterSubcommand},
    {"shelf", prask::probe::runShelf, "shelf build|patch|check ...   write, damage and read codex shelves",
     Words::AfterSubcommand},
    {"pattern", prask::probe::runPattern, "pattern parse|nfa|engine [--i] [--u] [--m] [--s] [--x] [--ww] PATTERN",
     Words::AfterSubcommand},
    {"search", prask::probe::runSearch, "search calibrate   the calibrated substring search once",
     Words::AfterSubcommand},
    {"match", prask::probe::runMatch, "match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE   matching line numbers",
     Words::Own},
    {"grep", prask::probe::runGrep, "grep [OPTIONS] PATTERN ROOT...   the walked files, printed grep-style", Words::Own},
    {"decode", prask::probe::runDecode, "decode ID FILE   FILE transcoded to UTF-8 from encoding id ID", Words::Own},
    {"store", prask::probe::runStore,
     "store walk|reconcile|scope|files|gen|write-shard|postings|plan|search ...   the index store",
     Words::AfterSubcommand},
};

// Whether the run asks for the group's usage: "--help" as the first word
// after the group's name, or after its subcommand's (`corpus walk --help`).
bool asksForHelp(const ProbeGroup& group, int argc, char** argv) {
    auto help = [&](int at) { return at < argc && std::string_view(argv[at]) == "--help"; };
    switch (group.words) {
        case Words::Own:
            return help(2);
        case Words::AfterSubcommand:
            return help(2) || help(3);
        case Words::FrontEnd:
            return false;
    }
    return false;
}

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
        if (group.name != name) continue;
        if (asksForHelp(group, argc, argv)) {
            std::printf("usage: prask-probe %.*s\n", int(group.usage.size()), group.usage.data());
            return 0;
        }
        // The group sees its own name as argv[0].
        return group.run(argc - 1, argv + 1, envp);
    }
    return usage(false);
}
