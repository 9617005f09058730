// "store reconcile [ROOT...]": opens the index over the roots, then runs the
// commands of standard input, one a line, and prints what each gives:
//   reconcile   run the reconcile: "complete|incomplete walked N reread R removed D"
//               (plus "timed out"), then the diagnostic and trace lines it
//               wrote, each as "diag: LINE"
//   files       every file a search would see, in path order: "PATH<TAB>BYTES"
//   grep TEXT   every line holding TEXT of those files, as grep -rn prints it
//   scope WORDS the scope check of a query with the prefixes and globs of
//               the words (as "store scope" takes them, split at blanks)
//               under a shared hold, with no reconcile before it:
//               "accepted" or "refused REASON"
//   sh COMMAND  runs COMMAND with /bin/sh (its output comes in order)
// Diagnostics are kept in memory while the commands run.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "probe/probe.h"
#include "probe/store_scope.h"
#include "store/reconcile.h"
#include "store/state/engine_state.h"
#include "system/run_state.h"

namespace prask::probe {
namespace {

// The files a search sees: the table overridden by the records.
std::vector<std::pair<std::string_view, std::string_view>> servedFiles(const store::EngineState& state) {
    std::vector<std::pair<std::string_view, std::string_view>> served;
    for (size_t id = 0; id < state.files.size(); ++id) {
        const std::string_view path = state.files.paths[id];
        auto record = state.file_records.find(path);
        if (record == state.file_records.end()) {
            served.emplace_back(path, state.files.contents[id]);
        } else if (!record->second.removed) {
            served.emplace_back(path, record->second.content);
        }
    }
    for (const auto& [path, record] : state.file_records) {
        if (!record.removed && !state.pathIds.contains(path)) served.emplace_back(path, record.content);
    }
    std::sort(served.begin(), served.end());
    return served;
}

void appendGrep(std::string& out, std::string_view path, std::string_view content, std::string_view text) {
    size_t number = 1;
    for (size_t start = 0; start < content.size(); ++number) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = content.substr(start, end - start);
        if (line.find(text) != std::string_view::npos) {
            out.append(path).append(":").append(std::to_string(number)).append(":").append(line).push_back('\n');
        }
        start = end + 1;
    }
}

Result<std::string> checkScope(store::EngineState& state, std::string_view text) {
    std::vector<std::string_view> words;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::optional<ScopeWords> scope = parseScopeWords(words);
    if (!scope || !scope->others.empty()) return std::string("usage: scope [--prefix P|--type G|--include G|--exclude G]...\n");
    state.snapshot_lock.lock_shared();
    store::SnapshotHold hold(state.snapshot_lock, 0, nullptr);
    return scopeVerdictLine(state, hold, scope->query);
}

Error reconcileVerb(IoLayer&, std::span<const std::string_view> args) {
    std::vector<std::string> roots(args.begin(), args.end());
    std::vector<std::string> diagnostics;
    runState.diagnostics = {&diagnostics, DiagnosticsMode::List};
    auto opened = store::openStore(roots);
    if (!opened) endOnRefusedCharter();
    if (!opened) return opened.error();
    store::EngineState& state = **opened;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string out;
        if (line == "reconcile") {
            std::unique_lock hold(state.snapshot_lock);
            auto outcome = store::reconcileIndex(state);
            if (!outcome) return outcome.error();
            out.append(outcome->complete ? "complete" : "incomplete");
            out.append(" walked ").append(std::to_string(outcome->walked));
            out.append(" reread ").append(std::to_string(outcome->reread));
            out.append(" removed ").append(std::to_string(outcome->removed));
            out.append(outcome->timed_out ? " timed out\n" : "\n");
        } else if (line == "files") {
            for (const auto& [path, content] : servedFiles(state)) {
                out.append(path).append("\t").append(std::to_string(content.size())).push_back('\n');
            }
        } else if (line.starts_with("grep ")) {
            for (const auto& [path, content] : servedFiles(state)) appendGrep(out, path, content, line.substr(5));
        } else if (line.starts_with("scope ")) {
            Result<std::string> verdict = checkScope(state, line.substr(6));
            if (!verdict) return verdict.error();
            out.append(*verdict);
        } else if (line.starts_with("sh ")) {
            std::fflush(stdout);
            if (std::system(line.substr(3).c_str()) != 0) out.append("sh failed\n");
        } else {
            out.append("unknown command: ").append(line).push_back('\n');
        }
        for (const std::string& diagnostic : diagnostics) out.append("diag: ").append(diagnostic);
        diagnostics.clear();
        writeStdout(out);
        std::fflush(stdout);
    }
    runState.diagnostics = {};
    finishOutput();
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "reconcile", .summary = "reconcile the index between commands", .usage = "[ROOT...]",
             .run = reconcileVerb},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kReconcileVerbs{kVerbs, {}, kExits};

}  // namespace

int runStoreReconcile(int argc, char** argv, char** envp) { return runProcess(argc, argv, envp, kReconcileVerbs); }

}  // namespace prask::probe
