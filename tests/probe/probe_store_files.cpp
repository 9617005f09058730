// "store files [--readers N] ROOT...": the file table openStore builds over the
// roots (read by N threads; by default as openStore chooses), one
// file a line: path, size, line count, first NUL offset ("-" for none) and
// "shard" or "disk" for where the bytes came from, separated by tabs.
// "store gen": the store generation in brackets.
// Errors as "prask-probe: NAME" on standard error, status 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "probe/probe.h"
#include "store/state/engine_state.h"

namespace prask::probe {
namespace {

int failWith(Error error) {
    std::fprintf(stderr, "prask-probe: %.*s\n", int(errorName(error).size()), errorName(error).data());
    return 2;
}

}  // namespace

int runStoreFiles(int argc, char** argv, char**) {
    store::StoreOptions options;
    int first = 2;
    if (argc > 3 && std::string_view(argv[2]) == "--readers") {
        options.readers = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
        first = 4;
    }
    const std::vector<std::string> roots(argv + first, argv + argc);
    auto state = store::openStore(roots, options);
    if (!state) return failWith(state.error());
    const store::FileTable& table = (*state)->files;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string nul = table.firstNul[i] ? std::to_string(*table.firstNul[i]) : "-";
        std::printf("%.*s\t%zu\t%u\t%s\t%s\n", int(table.paths[i].size()), table.paths[i].data(),
                    table.contents[i].size(), table.lineCounts[i], nul.c_str(),
                    table.sources[i] == store::ContentSource::Shard ? "shard" : "disk");
    }
    return 0;
}

int runStoreGen(int argc, char**, char**) {
    if (argc != 2) {
        std::fputs("usage: prask-probe store gen\n", stderr);
        return 2;
    }
    auto text = store::readPairGen();
    if (!text) return failWith(text.error());
    std::printf("[%s]\n", text->c_str());
    return 0;
}

}  // namespace prask::probe
