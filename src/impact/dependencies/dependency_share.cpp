/*
 * Splits a dependency search over worker threads yet records its results in one fixed order,
 * nearest candidate first. Workers fill per-batch key slots, which are then merged into a sorted
 * candidate list. Each searched candidate publishes its result in an atomic slot, and whichever
 * thread holds the lock records the unbroken run of filled slots. Recording feeds the settled
 * names back, so later searches have less to look for.
 */
#include "impact/dependencies/dependency_share.h"

#include <algorithm>

namespace prask {

DependencyShare::DependencyShare(DependencySearch& search, const SourceBodies& source_bodies, size_t documents)
    : search_(search),
      source_bodies_(source_bodies),
      documents_(documents),
      // Written only where a batch has candidates: a page no candidate's key lands on is never touched.
      keys_(std::make_unique_for_overwrite<NearestOrder::Key[]>(documents)),
      ranked_(std::make_unique_for_overwrite<uint32_t[]>(rankBatches())) {
    const size_t names = search.patterns().size();
    // One bit per name: 3 names give 0b111. Shifting a 64-bit value by 64 is undefined, hence the
    // separate case.
    all_names_ = names >= 64 ? ~uint64_t{0} : (uint64_t{1} << names) - 1;
}

DependencyShare::~DependencyShare() {
    // Slots before recorded_ already hold &none_. found_ is null if order() never got that far.
    for (size_t position = recorded_; found_ && position < candidates_.size(); ++position) {
        if (std::vector<FileDefinition>* found = found_[position].load(); found != &none_) delete found;
    }
}

void DependencyShare::rank() {
    // Each fetch_add hands out a distinct start, so workers write disjoint slots: 2500 documents
    // give 0, 1024 and 2048.
    for (size_t begin; (begin = next_rank_.fetch_add(kRankBatch, std::memory_order_relaxed)) < documents_;) {
        uint32_t count = 0;
        for (size_t document = begin; document < std::min(begin + kRankBatch, documents_); ++document) {
            if (auto key = search_.candidateKey(source_bodies_, static_cast<uint32_t>(document))) {
                keys_[begin + count++] = *key;
            }
        }
        // Stored even when zero, as the array starts uninitialized and order() reads every batch's
        // count.
        ranked_[begin / kRankBatch] = count;
    }
}

void DependencyShare::order() {
    NearestOrder::Key* const keys = keys_.get();
    size_t count = 0;
    for (size_t batch = 0; batch < rankBatches(); ++batch) {
        const NearestOrder::Key* const first = keys + batch * kRankBatch;
        // Closes the gaps between batches: after 3 keys in batch 0, those of batch 1 move from
        // slot 1024 to slot 3.
        count = static_cast<size_t>(std::copy(first, first + ranked_[batch], keys + count) - keys);
    }
    std::sort(keys, keys + count);
    candidates_.reserve(count);
    for (size_t i = 0; i < count; ++i) candidates_.push_back(keys[i].document);
    keys_.reset();
    ranked_.reset();
    found_ = std::make_unique<std::atomic<std::vector<FileDefinition>*>[]>(count);
}

std::vector<uint32_t> DependencyShare::visitingOrder() const {
    std::vector<uint32_t> order = candidates_;
    order.reserve(documents_);
    std::vector<bool> candidate(documents_, false);
    for (const uint32_t document : candidates_) candidate[document] = true;
    for (uint32_t document = 0; document < documents_; ++document) {
        if (!candidate[document]) order.push_back(document);
    }
    return order;
}

void DependencyShare::search(size_t position, PatternScreen& screen, std::string_view body,
                             const LanguageProfile& language, FileSearchScratch& scratch) {
    std::vector<FileDefinition>* found = &none_;
    const uint64_t settled = settled_.load(std::memory_order_acquire);
    if (!body.empty() && settled != all_names_) {
        std::vector<FileDefinition> definitions =
            search_.searchFile(screen, body, candidates_[position], language, scratch, settled);
        if (!definitions.empty()) {
            found = std::make_unique<std::vector<FileDefinition>>(std::move(definitions)).release();
        }
    }
    // Stored even for an unread body, since a null slot would hold up recording of every later
    // candidate.
    found_[position].store(found, std::memory_order_release);
    recordReady();
}

void DependencyShare::recordReady() {
    // A worker never waits here; what the current holder misses is left to a later call or to
    // finish().
    std::unique_lock lock(recording_, std::try_to_lock);
    if (lock.owns_lock()) recordSearched();
}

void DependencyShare::recordSearched() {
    for (; recorded_ < candidates_.size(); ++recorded_) {
        std::vector<FileDefinition>* const found = found_[recorded_].load(std::memory_order_acquire);
        if (found == nullptr) return;  // not searched yet
        if (found == &none_) continue;
        // Owned from here, and no longer by the slot, whatever recording throws.
        found_[recorded_].store(&none_, std::memory_order_relaxed);
        const std::unique_ptr<std::vector<FileDefinition>> definitions(found);
        // Once all names are settled, the walk goes on only to free the remaining results.
        if (done_) continue;
        done_ = search_.record(candidates_[recorded_], *definitions);
        settled_.store(done_ ? all_names_ : search_.settledNames(), std::memory_order_release);
    }
}

void DependencyShare::finish() {
    const std::lock_guard lock(recording_);
    recordSearched();
}

}  // namespace prask
