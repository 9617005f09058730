// Command-line faces of corpus loading, run inside the real front end so that
// charter errors, --no-config, the trace lenses and the out-of-memory exit
// behave as in a prask run. Output goes out uncapped: these list whole trees.
#include <algorithm>
#include <array>
#include <string>

#include "common/arena.h"
#include "common/error.h"
#include "corpus/charter.h"
#include "corpus/corpus.h"
#include "corpus/root_walk.h"
#include "corpus/roots.h"
#include "corpus/skip_list.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "provenance/staleness_count.h"
#include "probe/probe.h"

namespace prask::probe {

void endOnRefusedCharter() {
    if (reportRefusedCharter()) exitProcess(2);
}

namespace {

Error finish(const std::string& out) {
    writeStdout(out);
    finishOutput();
    return Error::None;
}

// roots: the settled default roots, one per line.
Error rootsVerb(IoLayer&, std::span<const std::string_view>) {
    Result<std::vector<std::string>> roots = defaultRoots();
    if (!roots) endOnRefusedCharter();
    if (!roots) return roots.error();
    std::string out;
    for (const std::string& root : *roots) out.append(root).push_back('\n');
    return finish(out);
}

// skipped NAME...: for each name, "default", "list" or "no" after a TAB.
Error skippedVerb(IoLayer&, std::span<const std::string_view> names) {
    std::string out;
    for (std::string_view name : names) {
        out.append(name).push_back('\t');
        const bool listed = !isDefaultSkipDir(name) && isSkippedName(name);
        if (skipListError() != Error::None) endOnRefusedCharter();
        out.append(isDefaultSkipDir(name) ? "default" : listed ? "list" : "no").push_back('\n');
    }
    return finish(out);
}

// The ROOT operands, or the default roots when there are none.
Result<std::vector<std::string>> operandRoots(std::span<const std::string_view> args) {
    if (args.empty()) return defaultRoots();
    return std::vector<std::string>(args.begin(), args.end());
}

// walk ROOT...: every file of the sequential walk of each root, in walk order.
Error walkVerb(IoLayer& io, std::span<const std::string_view> args) {
    Result<std::vector<std::string>> roots = operandRoots(args);
    if (!roots) endOnRefusedCharter();
    if (!roots) return roots.error();
    std::vector<std::string_view> views(roots->begin(), roots->end());
    Arena arena;
    std::string out;
    for (std::string_view root : views) {
        Result<RootWalk> walk = openRootWalk(io, arena, root, views);
        if (!walk) return walk.error();
        for (;;) {
            Result<std::optional<WalkFile>> file = nextWalkFile(*walk);
            if (!file) endOnRefusedCharter();
            if (!file) return file.error();
            if (!*file) break;
            out.append((*file)->path).push_back('\n');
        }
    }
    return finish(out);
}

// load ROOT...: "path<TAB>size" for every loaded document, in corpus order.
Error loadVerb(IoLayer& io, std::span<const std::string_view> args) {
    Result<std::vector<std::string>> roots = operandRoots(args);
    if (!roots) endOnRefusedCharter();
    if (!roots) return roots.error();
    std::vector<std::string_view> views(roots->begin(), roots->end());
    Result<Corpus> corpus = loadCorpus(io, views);
    if (!corpus) endOnRefusedCharter();
    if (!corpus) return corpus.error();
    std::string out;
    for (size_t i = 0; i < corpus->size(); ++i) {
        out.append(corpus->paths[i]).push_back('\t');
        out.append(std::to_string(corpus->bodies[i].size())).push_back('\n');
    }
    return finish(out);
}

// changed ROOT...: the provenance change count's files for a shelf built at
// the epoch (every file counts), sorted, one per line.
Error changedVerb(IoLayer& io, std::span<const std::string_view> args) {
    Result<std::vector<std::string>> roots = operandRoots(args);
    if (!roots) endOnRefusedCharter();
    if (!roots) return roots.error();
    Result<std::vector<std::string>> changed = countChangedSinceShelf(io, *roots, 0);
    if (!changed) endOnRefusedCharter();
    if (!changed) return changed.error();
    std::sort(changed->begin(), changed->end());
    std::string out;
    for (const std::string& path : *changed) out.append(path).push_back('\n');
    return finish(out);
}

constexpr std::array kVerbs{
    VerbSpec{.name = "roots", .summary = "print the default roots", .usage = "", .run = rootsVerb},
    VerbSpec{.name = "skipped", .summary = "test directory names against the skip lists", .usage = "NAME...",
             .run = skippedVerb},
    VerbSpec{.name = "walk", .summary = "list the files of the sequential walk", .usage = "[ROOT...]",
             .run = walkVerb},
    VerbSpec{.name = "load", .summary = "load the corpus and list its documents", .usage = "[ROOT...]",
             .run = loadVerb},
    VerbSpec{.name = "changed", .summary = "list the files the provenance change count finds", .usage = "[ROOT...]",
             .run = changedVerb},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kCorpusVerbs{kVerbs, {}, kExits};

}  // namespace

int runCorpus(int argc, char** argv, char** envp) { return runProcess(argc, argv, envp, kCorpusVerbs); }

}  // namespace prask::probe
