#include "impact/analysis/shared_pass.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "common/elapsed_clock.h"
#include "impact/analysis/related_share.h"
#include "impact/analysis/report_limits.h"
#include "impact/dependencies/dependency_scan.h"
#include "impact/dependencies/dependency_share.h"
#include "impact/dependencies/muster_screen.h"
#include "impact/dependencies/source_bodies.h"
#include "impact/neighbours/ripple.h"
#include "impact/neighbours/twin_sketch.h"

namespace prask {
namespace {

// Each document's body when its path is source; streamed, read again at
// each asking.
SourceBodies sourceBodies(AnalysisCorpus& corpus) {
    if (corpus.streamed == nullptr) {
        return SourceBodies(corpus.paths, [bodies = corpus.bodies](uint32_t document) { return bodies[document]; });
    }
    auto reader = std::make_shared<BodyAccess>(corpus);
    return SourceBodies(corpus.paths, [reader](uint32_t document) { return reader->body(document); });
}

// The dependency search of the seed's body, prepared over `source_bodies`,
// which it fills; none without a seed.
Result<std::optional<DependencySearch>> prepareDependencies(ImpactReport& report, AnalysisCorpus& corpus,
                                                            const std::optional<SeedBody>& seed,
                                                            std::string_view symbol,
                                                            std::optional<SourceBodies>& source_bodies) {
    if (!seed) return std::nullopt;
    source_bodies.emplace(sourceBodies(corpus));
    Result<DependencySearch> search =
        DependencySearch::prepare(*report.arena, *source_bodies, corpus.paths, seed->document, seed->text, symbol);
    if (!search) return std::unexpected(search.error());
    return std::move(*search);
}

// Records what the workers found and left unrecorded, nearest candidate
// first, and makes the rows.
Error finishDependencies(ImpactReport& report, DependencySearch& search, DependencyShare* share,
                         const SourceBodies& source_bodies) {
    if (share != nullptr) share->finish();
    Result<DependencyResult> found = search.finish(*report.arena, source_bodies);
    if (!found) return found.error();
    report.dependencies = std::move(found->rows);
    report.dependencies_found = found->found;
    return Error::None;
}

// Every file but the seed's, the empty ones and those the kept dependents name.
std::vector<bool> twinCandidates(const ImpactReport& report, const AnalysisCorpus& corpus) {
    // A streamed corpus holds text files only, none empty.
    std::vector<bool> candidates(corpus.paths.size(), corpus.streamed != nullptr);
    for (size_t document = 0; document < corpus.bodies.size() && corpus.streamed == nullptr; ++document) {
        candidates[document] = !corpus.bodies[document].empty();
    }
    candidates[report.definition_sites.front().document] = false;
    for (const DependentRow& row : report.dependents) candidates[row.document] = false;
    return candidates;
}

// The second hop searches files of the language of the seed's extension: the
// first definition site's, or without one the first dependent's.
std::string_view rippleExtension(const ImpactReport& report, std::span<const std::string_view> paths) {
    const std::string_view reference = report.definition_sites.empty()
                                           ? paths[report.dependents.front().document]
                                           : paths[report.definition_sites.front().document];
    const std::string_view base = reference.substr(reference.rfind('/') + 1);  // npos + 1 == 0
    const size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

// The twins within the threshold, nearest first, ties in document order.
void gatherTwins(ImpactReport& report, const std::vector<double>& distances) {
    for (size_t document = 0; document < distances.size(); ++document) {
        const double distance = distances[document];
        if (distance != RelatedShare::kNoTwin && distance <= kTwinThreshold) {
            report.twins.push_back({distance, static_cast<uint32_t>(document)});
        }
    }
    report.twins_found = report.twins.size();
    std::stable_sort(report.twins.begin(), report.twins.end(),
                     [](const TwinRow& a, const TwinRow& b) { return a.distance < b.distance; });
    if (report.twins.size() > kMaxTwins) report.twins.resize(kMaxTwins);
}

}  // namespace

// The workers share the related sections file by file: each file read is
// searched for the seed's names, sketched for twins and searched for second
// hops, as it needs. The workers first rank the dependency candidates,
// nearest first, and record each candidate's definitions once the nearer
// ones are searched; what is left is recorded at the end.
Error findRelated(ImpactReport& report, AnalysisCorpus& corpus, const ImportsByDocument& imports,
                  const PassingFiles& passing, const std::optional<SeedBody>& seed, std::string_view symbol,
                  LazyPassPool& workers, AnalysisPhases* phases) {
    const std::span<const std::string_view> paths = corpus.paths;
    const ThreadClock dependencies_clock;
    std::optional<SourceBodies> source_bodies;  // the dependency scan's
    Result<std::optional<DependencySearch>> dependency_search;
    try {
        dependency_search = prepareDependencies(report, corpus, seed, symbol, source_bodies);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    std::optional<DependencyShare> dependency_share;
    std::vector<uint32_t> order;
    double ranked_ms = 0.0;
    try {
        if (*dependency_search && (*dependency_search)->searching()) {
            dependency_share.emplace(**dependency_search, *source_bodies, paths.size());
            // The calling thread's time is in the clock above; the other workers' is added.
            std::atomic<double> others_ms{0.0};
            auto rank = [&](size_t worker) {
                const ThreadClock clock;
                dependency_share->rank();
                if (worker != 0) others_ms.fetch_add(clock.elapsedMs(), std::memory_order_relaxed);
            };
            workers.spread(rank, dependency_share->rankBatches());
            ranked_ms = others_ms.load();
            dependency_share->order();
            order = dependency_share->visitingOrder();
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    double dependencies_ms = dependencies_clock.elapsedMs() + ranked_ms;

    const ThreadClock seed_clock;
    std::optional<SeedSketch> seed_sketch;
    if (!report.definition_sites.empty()) {
        // Without the seed's sketch there are no twins, nor with one too small to share text.
        BodyAccess bodies(corpus);
        Result<SeedSketch> sketch = sketchSeed(bodies.body(report.definition_sites.front().document));
        if (sketch && sketch->sketch.count >= kLeastTwinHashes) seed_sketch = std::move(*sketch);
    }
    const double seed_ms = seed_sketch ? seed_clock.elapsedMs() : 0.0;
    std::vector<double> distances(seed_sketch ? paths.size() : 0, RelatedShare::kNoTwin);
    const std::vector<bool> candidates = seed_sketch ? twinCandidates(report, corpus) : std::vector<bool>();

    std::optional<RippleSearch> ripple;
    if (!report.dependents.empty()) {
        BodyAccess bodies(corpus);
        Result<RippleSearch> planned =
            RippleSearch::plan(report.dependents, symbol, rippleExtension(report, paths), paths, passing,
                               [&imports](uint32_t document) { return imports.of(document); },
                               [&bodies](uint32_t document) { return bodies.body(document); });
        if (!planned) return planned.error();
        if (!planned->empty()) ripple.emplace(std::move(*planned));
    }
    std::vector<RippleAnswer> first_calls(ripple ? paths.size() : 0);
    // The workers' screens over each list share one compiled muster.
    SharedMusterScreens screens;
    const PatternScreenBuilder build_screen = [&screens](std::span<const std::string> patterns) {
        return screens.screen(patterns);
    };
    RelatedShare share{paths,       seed_sketch,  candidates,
                       distances,   ripple,       build_screen,
                       first_calls, dependency_share ? &*dependency_share : nullptr,
                       order};
    share.timed = phases != nullptr;

    const bool shared = seed_sketch || ripple || dependency_share;
    auto pass = [&](size_t worker) {
        try {
            BodyAccess bodies(corpus, worker < corpus.load_buffers.size() ? &corpus.load_buffers[worker] : nullptr);
            share.searchFiles(bodies);
        } catch (const std::bad_alloc&) {
            share.fail(Error::OutOfMemory);
        }
    };
    if (shared) workers.spread(pass, std::max<size_t>(share.batches(), 1));
    if (Error error = share.error.load(); error != Error::None) return error;
    if (*dependency_search) {
        const ThreadClock finish_clock;
        try {
            if (Error error = finishDependencies(report, **dependency_search,
                                                 dependency_share ? &*dependency_share : nullptr, *source_bodies);
                error != Error::None) {
                return error;
            }
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        dependencies_ms += finish_clock.elapsedMs();
    }
    if (phases != nullptr) {
        const auto part = [&](RelatedShare::Part part) { return share.part_ms[part].load(); };
        phases->reads_ms = part(RelatedShare::kReads);
        phases->dependencies_ms += dependencies_ms + part(RelatedShare::kDependencies);
        phases->ripple_ms = part(RelatedShare::kRipple);
        phases->sketches_ms = seed_ms + part(RelatedShare::kTwins);
    }
    if (ripple) {
        BodyAccess bodies(corpus);
        RippleResult found =
            ripple->gather(first_calls, paths, [&bodies](uint32_t document) { return bodies.body(document); });
        report.ripple = std::move(found.rows);
        report.ripple_found = found.found;
    }
    gatherTwins(report, distances);
    return Error::None;
}

}  // namespace prask
