// "store scope [--prefix P]... [--type G]... [--include G]... [--exclude G]... [ROOT...]":
// opens the index over the roots and runs one query's first steps, as a
// search does: the snapshot (a reconcile), then the scope check with the
// given prefixes and globs. Prints "accepted" or "refused REASON"; errors as
// the front end prints them, status 2. Run inside the front end so that the
// walks' diagnostics reach standard error as in a run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "probe/probe.h"
#include "probe/store_scope.h"
#include "store/snapshot.h"
#include "store/state/engine_state.h"

namespace prask::probe {
namespace {

constexpr const char* kUsage =
    "usage: prask-probe store scope [--prefix P]... [--type G]... [--include G]... [--exclude G]... [ROOT...]\n";

Error scopeVerb(IoLayer&, std::span<const std::string_view> args) {
    std::optional<ScopeWords> words = parseScopeWords(args);
    if (!words) return Error::Unexpected;  // the words were checked before the front end ran
    const std::vector<std::string> roots(words->others.begin(), words->others.end());
    auto opened = store::openStore(roots);
    if (!opened) endOnRefusedCharter();
    if (!opened) return opened.error();
    store::EngineState& state = **opened;
    uint8_t timed_out = 0;
    Result<store::SnapshotResult> snapshot = store::acquireSnapshot(state, &timed_out);
    if (!snapshot) return snapshot.error();
    std::string line;
    if (!snapshot->hold) {
        line = refusedLine(snapshot->reason);
    } else {
        Result<std::string> verdict = scopeVerdictLine(state, *snapshot->hold, words->query);
        if (!verdict) return verdict.error();
        line = std::move(*verdict);
    }
    writeStdout(line);
    finishOutput();
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "scope", .summary = "check a query's path scope against the index",
             .usage = "[--prefix P]... [--type G]... [--include G]... [--exclude G]... [ROOT...]", .run = scopeVerb},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kScopeVerbs{kVerbs, {}, kExits};

}  // namespace

std::optional<ScopeWords> parseScopeWords(std::span<const std::string_view> words) {
    ScopeWords parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        std::vector<std::string_view>* list = nullptr;
        if (words[i] == "--prefix") {
            list = &parsed.query.path_prefixes;
        } else if (words[i] == "--type") {
            list = &parsed.query.type_globs;
        } else if (words[i] == "--include") {
            list = &parsed.query.include_globs;
        } else if (words[i] == "--exclude") {
            list = &parsed.query.exclude_globs;
        }
        if (list == nullptr) {
            parsed.others.push_back(words[i]);
            continue;
        }
        if (++i == words.size()) return std::nullopt;
        list->push_back(words[i]);
    }
    return parsed;
}

std::string refusedLine(store::RefusalReason reason) {
    return "refused " + std::to_string(static_cast<unsigned>(reason) & 7) + "\n";
}

Result<std::string> scopeVerdictLine(store::EngineState& state, store::SnapshotHold& hold,
                                     const store::QueryConfig& query) {
    Result<std::optional<store::RefusalReason>> verdict = store::checkQueryScope(state, hold, query);
    if (!verdict) return fail(verdict.error());
    return *verdict ? refusedLine(**verdict) : std::string("accepted\n");
}

int runStoreScope(int argc, char** argv, char** envp) {
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (!parseScopeWords(args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return runProcess(argc, argv, envp, kScopeVerbs);
}

}  // namespace prask::probe
