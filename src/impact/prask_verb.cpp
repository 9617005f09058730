#include "impact/prask_verb.h"

#include <new>
#include <string>
#include <variant>
#include <vector>

#include "corpus/charter.h"
#include "corpus/corpus.h"
#include "corpus/roots.h"
#include "corpus/skip_list.h"
#include "corpus/unread_entries.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "impact/analyze_symbol.h"
#include "impact/prask_args.h"
#include "impact/report/report_writers.h"
#include "system/diagnostics.h"
#include "system/heap_reuse.h"
#include "system/io_layer.h"
#include "system/trace.h"

namespace prask {
namespace {

[[noreturn]] void failRun(std::string_view message) {
    flushStdout();
    emitDiagnostic({message});
    exitProcess(2);
}

double elapsedMs(int64_t from, int64_t to) { return static_cast<double>(to - from) / 1e6; }

}  // namespace

Error runPraskVerb(IoLayer& io, std::span<const std::string_view> args) {
    std::variant<PraskOptions, PraskArgError> parsed = parsePraskArgs(args);
    if (const auto* error = std::get_if<PraskArgError>(&parsed)) failRun(error->message);
    const PraskOptions& options = std::get<PraskOptions>(parsed);
    const int64_t t0 = io.monotonicNs();
    // The charter is read here, before any walk, whether ROOT arguments name
    // the roots or not: one that cannot be parsed ends every run the same way,
    // and a ZODE_CHARTER that cannot be read is noted in every run.
    if (reportRefusedCharter()) exitProcess(2);
    // The skip list's note comes here, whether or not a walk meets a folder.
    settleSkipList();

    std::vector<std::string> default_roots;
    std::vector<std::string_view> roots = options.roots;
    if (roots.empty()) {
        Result<std::vector<std::string>> found = defaultRoots();
        if (!found) return found.error();
        default_roots = std::move(*found);
        roots.assign(default_roots.begin(), default_roots.end());
    }
    // Each root that cannot be read is named. A run none of whose roots opens
    // would print an empty report and succeed, hiding a mistyped path: it
    // ends with status 2.
    if (!reportUnreadRoots(roots)) exitProcess(2);
    const size_t workers = loaderWorkerCount();
    keepFreedHeap();
    // The streamed road holds only the bodies the report may cite; where it
    // cannot give the report, the corpus is loaded whole.
    Result<std::optional<StreamedAnalysis>> streamed = analyzeStreamed(io, roots, options.symbol, workers);
    if (!streamed) return streamed.error();
    std::optional<Corpus> corpus;
    int64_t t1 = t0 + static_cast<int64_t>(streamed->has_value() ? (*streamed)->load_ms * 1e6 : 0.0);
    std::optional<ImpactReport> whole_report;
    if (!streamed->has_value()) {
        Result<Corpus> loaded = loadCorpus(io, roots);
        if (!loaded) return loaded.error();
        corpus.emplace(std::move(*loaded));
        t1 = io.monotonicNs();
        Result<ImpactReport> analysed = analyzeSymbol(corpus->bodies, corpus->paths, options.symbol, workers);
        if (!analysed) return analysed.error();
        noteBuiltinSkips(*analysed, corpus->builtin_skips);
        whole_report.emplace(std::move(*analysed));
    }
    noteUnreadEntries(corpus ? corpus->unread : (*streamed)->corpus.unread);
    const ImpactReport* report = corpus ? &*whole_report : &(*streamed)->report;
    const std::span<const std::string_view> paths = corpus ? corpus->paths : std::span((*streamed)->corpus.paths);
    RenderedReport rendered;
    try {
        rendered = options.json ? formatImpactJson(*report, paths, options.budget)
                                : formatImpactText(*report, paths, options.budget);
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    writeStdoutWhole(rendered.bytes);
    finishOutput();
    const int64_t t2 = io.monotonicNs();

    const VerbRunSummary summary{.symbol = options.symbol,
                             .kind = symbolKindName(report->kind),
                             .files = report->files,
                             .files_with_symbol = report->files_with_symbol,
                             .dependents = report->dependents_found,
                             .dependencies = report->dependencies_found,
                             .twins = report->twins_found,
                             .ripple = report->ripple_found,
                             .comments = report->comments_found,
                             .omitted = report->omitted + rendered.budget_omitted,
                             .load_ms = elapsedMs(t0, t1),
                             .compute_ms = elapsedMs(t1, t2)};
    if (recordsAsJson(options.json)) {
        const std::string record = formatRunRecord(summary);
        if (!record.empty()) emitTraceLine(record);
    } else {
        try {
            emitTraceLine(formatRunSummary(summary));
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        }
    }
    if (corpus) releaseCorpus(*corpus, workers);
    return Error::None;
}

}  // namespace prask
