// The workers' part of the shared pass: twins, the second hop and the
// dependency candidates, which the workers share file by file.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/analysis/analysis_corpus.h"
#include "impact/dependencies/dependency_share.h"
#include "impact/dependencies/muster_screen.h"
#include "impact/neighbours/ripple.h"
#include "impact/neighbours/twin_sketch.h"

namespace prask {

// Twins, the second hop and the dependency candidates, which the workers
// share file by file: each file is read once for all, in batches
// taken in turn, so a large file late in the list does not leave one worker a
// long tail. The dependency candidates come first, nearest first, so that
// the names they settle early are not searched for further. Each file leaves
// its distance to the seed's file (or kNoTwin), its first call (or kNoCall)
// and its definitions of the seed's names; the rows are gathered afterwards.
// A file whose sketch fails is no twin.
struct RelatedShare {
    static constexpr double kNoTwin = -1.0;
    static constexpr size_t kBatch = 16;  // files per share of work worth a thread

    std::span<const std::string_view> paths;
    const std::optional<SeedSketch>& seed_sketch;
    const std::vector<bool>& twin_candidates;  // with the seed's sketch
    std::vector<double>& distances;
    const std::optional<RippleSearch>& ripple;
    const PatternScreenBuilder& build_screen;
    std::vector<RippleAnswer>& first_calls;
    DependencyShare* dependencies;  // none: no dependency search
    std::span<const uint32_t> order;  // the documents in the order to visit them: by index when empty
    std::atomic<size_t> next{0};
    std::atomic<Error> error{Error::None};

    // Processor time of each part, summed over the workers when timed.
    enum Part { kReads, kRipple, kDependencies, kTwins, kParts };
    bool timed = false;
    std::array<std::atomic<double>, kParts> part_ms{};

    size_t batches() const { return (paths.size() + kBatch - 1) / kBatch; }

    // Searches files until none is left or the search fails.
    void searchFiles(BodyAccess& bodies);

    // The search stops on every worker at the first failure.
    void fail(Error failure) {
        Error none = Error::None;
        error.compare_exchange_strong(none, failure);
        next.store(paths.size(), std::memory_order_relaxed);
    }
};

}  // namespace prask
