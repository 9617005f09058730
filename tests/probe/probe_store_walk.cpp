// "store walk [--ignored | --reconcile] [ROOT...]": the store's root walk, run
// inside the real front end so that diagnostics, charter errors and
// --no-config behave as in a run. Prints every file to index, one a line, in
// walk order; with --ignored, then "ignored rule PATH" or "ignored hidden
// PATH" for each file left out; then "incomplete" when some root or directory
// failed. With --reconcile the files are those of the reconcile's walk (the
// parallel walker while every root is a directory), in no set order.
#include <array>
#include <string>
#include <vector>

#include "common/error.h"
#include "corpus/skip_list.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "probe/probe.h"
#include "store/walks/reconcile_walk.h"
#include "store/walks/store_root_walk.h"

namespace prask::probe {
namespace {

Error walkVerb(IoLayer& io, std::span<const std::string_view> args) {
    bool withIgnored = false;
    bool reconcileWalk = false;
    std::vector<std::string> roots;
    for (std::string_view arg : args) {
        if (arg == "--ignored") {
            withIgnored = true;
        } else if (arg == "--reconcile") {
            reconcileWalk = true;
        } else {
            roots.emplace_back(arg);
        }
    }
    if (reconcileWalk) {
        Result<store::ReconcileWalk> walk = store::walkForReconcile(io, roots);
        if (skipListError() != Error::None) endOnRefusedCharter();
        if (!walk) return walk.error();
        std::string out;
        for (const store::WalkedFile& file : walk->files) out.append(file.path).push_back('\n');
        if (walk->incomplete) out.append("incomplete\n");
        writeStdout(out);
        finishOutput();
        return Error::None;
    }
    std::vector<store::IgnoredPath> ignored;
    Result<store::StoreWalk> walk = store::walkStoreRoots(io, roots, withIgnored ? &ignored : nullptr);
    if (!walk) endOnRefusedCharter();
    if (!walk) return walk.error();
    std::string out;
    for (const std::string& file : walk->files) out.append(file).push_back('\n');
    for (const store::IgnoredPath& path : ignored) {
        out.append(path.by_rule ? "ignored rule " : "ignored hidden ").append(path.path).push_back('\n');
    }
    if (walk->incomplete) out.append("incomplete\n");
    writeStdout(out);
    finishOutput();
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "walk", .summary = "list the files the store indexes", .usage = "[--ignored | --reconcile] [ROOT...]",
             .run = walkVerb},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kWalkVerbs{kVerbs, {}, kExits};

}  // namespace

int runStoreWalk(int argc, char** argv, char** envp) { return runProcess(argc, argv, envp, kWalkVerbs); }

}  // namespace prask::probe
