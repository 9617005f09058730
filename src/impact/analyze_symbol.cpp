#include "impact/analyze_symbol.h"

#include <new>
#include <optional>
#include <utility>

#include "common/elapsed_clock.h"
#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/corpus_scan.h"
#include "impact/analysis/definition_order.h"
#include "impact/analysis/dependent_judgement.h"
#include "impact/analysis/findings_gathering.h"
#include "impact/analysis/seed_choice.h"
#include "impact/analysis/shared_pass.h"
#include "system/lazy_pass_pool.h"

namespace prask {
namespace {

// The road from what the scan of each file found to the report, the same for
// a corpus in memory and a streamed one. `scan` started with the scan, or
// streamed with the gathering.
Result<ImpactReport> analyzeFindings(ScannedFiles scanned, AnalysisCorpus& corpus, std::string_view symbol,
                                     LazyPassPool& workers, AnalysisPhases* phases, const PhaseClock& scan) {
    ImpactReport report = openReport(symbol);
    // The scan's findings, in document order: rows, counts and what the judgement reads.
    Result<GatheredFindings> found = gatherFindings(std::move(scanned), corpus, report);
    if (!found) return fail(found.error());
    if (phases != nullptr) phases->scan_ms = scan.elapsedMs();

    // The definition sites, the kind, and the seed: the first site, and the
    // body the dependency search reads.
    report.kind = found->kinds.kind();
    orderDefinitionSites(report.definition_sites, corpus.paths);
    const ThreadClock seed_clock;
    const std::optional<SeedBody> seed = chooseSeedBody(report, corpus, symbol);
    if (phases != nullptr) phases->dependencies_ms = seed_clock.elapsedMs();

    // The dependents: who can reach a definition, then ranked and capped.
    judgeDependents(report, *found, corpus, symbol);
    rankDependents(report);
    found->imports.keepRowFiles(report.dependents, corpus.paths.size());

    // Dependencies, twins and the second hop, in one pass the workers share.
    const PhaseClock related;
    if (Error error = findRelated(report, corpus, found->imports, found->passing, seed, symbol, workers, phases);
        error != Error::None) {
        return fail(error);
    }
    if (phases != nullptr) phases->related_ms = related.elapsedMs();

    closeReport(report, symbol, corpus.paths.size());
    return report;
}

}  // namespace

Result<ImpactReport> analyzeSymbol(std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                   std::string_view symbol, size_t workers, AnalysisPhases* phases) {
    try {
        AnalysisCorpus corpus(bodies, paths);
        LazyPassPool pool(workers);
        const PhaseClock scan;
        Result<ScannedFiles> scanned = scanDocuments(DocumentScan(symbol), corpus, pool);
        if (!scanned) return fail(scanned.error());
        return analyzeFindings(std::move(*scanned), corpus, symbol, pool, phases, scan);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::optional<StreamedAnalysis>> analyzeStreamed(IoLayer& io, std::span<const std::string_view> roots,
                                                        std::string_view symbol, size_t workers,
                                                        AnalysisPhases* phases) {
    try {
        const PhaseClock load;
        StreamedScan scan(symbol);
        std::optional<StreamedCorpus> corpus = streamCorpus(io, roots, scan);
        if (!corpus) return std::nullopt;
        const double load_ms = load.elapsedMs();
        Result<ScannedFiles> scanned = scan.take();
        if (!scanned) return fail(scanned.error());
        AnalysisCorpus analysed(*corpus);
        LazyPassPool pool(workers);
        const PhaseClock gathering;
        Result<ImpactReport> report = analyzeFindings(std::move(*scanned), analysed, symbol, pool, phases, gathering);
        if (!report) return fail(report.error());
        if (analysed.changed.load()) return std::nullopt;
        noteBuiltinSkips(*report, corpus->builtin_skips);
        return StreamedAnalysis{std::move(*corpus), std::move(*report), load_ms};
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
