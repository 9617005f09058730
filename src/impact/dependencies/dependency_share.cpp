#include "impact/dependencies/dependency_share.h"

#include <algorithm>

namespace prask {

DependencyShare::DependencyShare(DependencySearch& search, const SourceBodies& source_bodies, size_t documents,
                                 size_t workers)
    : search_(search), source_bodies_(source_bodies), documents_(documents), ranked_(std::max<size_t>(workers, 1)) {
    const size_t names = search.patterns().size();
    all_names_ = names >= 64 ? ~uint64_t{0} : (uint64_t{1} << names) - 1;
}

void DependencyShare::rank(size_t worker) {
    std::vector<NearestOrder::Key>& keys = ranked_[worker];
    for (size_t begin; (begin = next_rank_.fetch_add(kRankBatch, std::memory_order_relaxed)) < documents_;) {
        for (size_t document = begin; document < std::min(begin + kRankBatch, documents_); ++document) {
            if (auto key = search_.candidateKey(source_bodies_, static_cast<uint32_t>(document))) keys.push_back(*key);
        }
    }
}

void DependencyShare::order() {
    std::vector<NearestOrder::Key> keys;
    size_t count = 0;
    for (const auto& ranked : ranked_) count += ranked.size();
    keys.reserve(count);
    for (auto& ranked : ranked_) {
        keys.insert(keys.end(), ranked.begin(), ranked.end());
        std::vector<NearestOrder::Key>().swap(ranked);
    }
    std::ranges::sort(keys);
    candidates_.reserve(keys.size());
    for (const NearestOrder::Key& key : keys) candidates_.push_back(key.document);
    definitions_.resize(candidates_.size());
    searched_ = std::make_unique<std::atomic<bool>[]>(candidates_.size());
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
    const uint64_t settled = settled_.load(std::memory_order_acquire);
    if (!body.empty() && settled != all_names_) {
        definitions_[position] = search_.searchFile(screen, body, candidates_[position], language, scratch, settled);
    }
    searched_[position].store(true, std::memory_order_release);
    recordReady();
}

void DependencyShare::recordReady() {
    std::unique_lock lock(recording_, std::try_to_lock);
    if (lock.owns_lock()) recordSearched();
}

void DependencyShare::recordSearched() {
    while (recorded_ < candidates_.size() && searched_[recorded_].load(std::memory_order_acquire)) {
        const std::vector<FileDefinition> found = std::move(definitions_[recorded_]);
        if (!done_ && !found.empty()) {
            done_ = search_.record(candidates_[recorded_], found);
            settled_.store(done_ ? all_names_ : search_.settledNames(), std::memory_order_release);
        }
        ++recorded_;
    }
}

void DependencyShare::finish() {
    const std::lock_guard lock(recording_);
    recordSearched();
}

}  // namespace prask
