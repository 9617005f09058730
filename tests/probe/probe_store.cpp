// The "store" group: each subcommand is one function of its own file, with
// the group's argument words (argv[0] "store", argv[1] the subcommand).
#include <cstdio>
#include <string_view>

#include "probe/probe.h"

namespace prask::probe {
namespace {

struct StoreProbe {
    std::string_view name;
    int (*run)(int argc, char** argv, char** envp);
};

constexpr StoreProbe kStoreProbes[] = {
    {"walk", runStoreWalk},
    {"reconcile", runStoreReconcile},
    {"scope", runStoreScope},
    {"files", runStoreFiles},
    {"gen", runStoreGen},
    {"write-shard", runStoreWriteShard},
    {"postings", runStorePostings},
    {"plan", runStorePlan},
    {"search", runStoreSearch},
};

}  // namespace

int runStore(int argc, char** argv, char** envp) {
    if (argc >= 2) {
        for (const StoreProbe& probe : kStoreProbes) {
            if (probe.name == argv[1]) return probe.run(argc, argv, envp);
        }
    }
    std::fputs("usage: prask-probe store SUBCOMMAND ...\n", stderr);
    for (const StoreProbe& probe : kStoreProbes) std::fprintf(stderr, "  %.*s\n", int(probe.name.size()), probe.name.data());
    return 2;
}

}  // namespace prask::probe
