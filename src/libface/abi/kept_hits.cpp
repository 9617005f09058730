#include <algorithm>

#include "libface/abi/result_set.h"

namespace prask::libface {

void KeptHits::append(const ReportedLine& line) {
    if (blocks_.empty() || !blocks_.back().fits(line)) {
        // Room for the block's entry first, so that a failure leaves no block
        // without one.
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 4);
        // Each array gets twice what the last block used of it, within
        // bounds, so that neither stays mostly empty when lines hold many
        // spans, or none, and a set of few hits holds little.
        uint64_t hitRoom = kMinBlockRoom;
        uint64_t spanRoom = kMinBlockRoom;
        if (!blocks_.empty()) {
            hitRoom = std::clamp<uint64_t>(2 * blocks_.back().hits.size(), kMinBlockRoom, kMaxBlockHits);
            spanRoom = std::clamp<uint64_t>(2 * blocks_.back().spans.size(), kMinBlockRoom, kMaxBlockSpans);
        }
        HitList block(&bytes_);
        block.hits.reserve(hitRoom);
        block.spans.reserve(std::max<uint64_t>(spanRoom, line.spans.list().size()));
        blocks_.push_back(std::move(block));
    }
    blocks_.back().append(line);
    ++size_;
}

const StoredHit* KeptHits::Reader::hit() const {
    return block_ < kept_->blocks_.size() ? &kept_->blocks_[block_].hits[offset_] : nullptr;
}

void KeptHits::Reader::advance() {
    if (++offset_ == kept_->blocks_[block_].hits.size()) {
        ++block_;
        offset_ = 0;
    }
}

}  // namespace prask::libface
