// The dependency search as the workers of a shared pass run it. They take
// the candidates nearest first, and a candidate's definitions are recorded
// as soon as every nearer one has been searched: a name settled by then (in
// the seed's own file, or found in too many files) is not searched for in the
// candidates after it, whose definitions of it recording would pass over.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "impact/dependencies/dependency_scan.h"

namespace prask {

class DependencyShare {
public:
    // `search` is prepared and searching, over `source_bodies` of
    // `documents` documents.
    DependencyShare(DependencySearch& search, const SourceBodies& source_bodies, size_t documents);
    ~DependencyShare();
    DependencyShare(const DependencyShare&) = delete;
    DependencyShare& operator=(const DependencyShare&) = delete;

    // Finding the candidates and their places, on any number of workers at
    // once: each calls rank(), and order() follows. Throws std::bad_alloc.
    void rank();
    void order();
    // The batches rank() takes the documents in.
    size_t rankBatches() const { return (documents_ + kRankBatch - 1) / kRankBatch; }

    // The order to visit the documents in: the candidates nearest first,
    // then every other document by index. After order().
    std::vector<uint32_t> visitingOrder() const;
    // How many candidates lead visitingOrder().
    size_t candidates() const { return candidates_.size(); }
    const std::vector<std::string>& patterns() const { return search_.patterns(); }

    // Searches the candidate at `position` of visitingOrder(), whose body is
    // `body` (empty when it could not be read) in `language`, for the names
    // not settled yet, then records what is ready. On any thread; `screen`
    // and `scratch` are the thread's own. Throws std::bad_alloc.
    void search(size_t position, PatternScreen& screen, std::string_view body, const LanguageProfile& language,
                FileSearchScratch& scratch);

    // Records the candidates left, once every one has been searched.
    void finish();

private:
    static constexpr size_t kRankBatch = 1024;

    // Records the searched candidates that follow the recorded ones, while
    // no other thread does.
    void recordReady();
    // The same, with the lock held.
    void recordSearched();

    DependencySearch& search_;
    const SourceBodies& source_bodies_;
    size_t documents_;

    // Ranking: each batch's candidates' keys from the batch's first slot on,
    // and how many; order() gathers and sorts them.
    std::atomic<size_t> next_rank_{0};
    std::unique_ptr<NearestOrder::Key[]> keys_;
    std::unique_ptr<uint32_t[]> ranked_;

    std::vector<uint32_t> candidates_;  // nearest first
    // By position: none until searched; then `none_`, or what the candidate
    // defines (owned here until recorded).
    std::unique_ptr<std::atomic<std::vector<FileDefinition>*>[]> found_;
    std::vector<FileDefinition> none_;
    std::atomic<uint64_t> settled_{0};  // DependencySearch::settledNames()
    uint64_t all_names_ = 0;
    std::mutex recording_;
    size_t recorded_ = 0;  // candidates recorded, or passed over once every name is settled
    bool done_ = false;    // every name settled
};

}  // namespace prask
