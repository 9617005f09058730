/*
 * Hands out aligned space at a cursor that only keep() moves past written bytes, opening another
 * huge-page block when the current one cannot fit a request.
 */
#include "store/kiln/run_store.h"

#include <algorithm>

#include "common/page_memory.h"

namespace prask::store {

void RunStore::BlockDeleter::operator()(uint8_t* block) const noexcept {
    hugePageMemory()->deallocate(block, bytes);
}

uint8_t* RunStore::room(size_t bytes, size_t alignment) {
    void* at = cursor_;
    size_t space = static_cast<size_t>(limit_ - cursor_);
    if (cursor_ == nullptr || std::align(alignment, bytes, at, space) == nullptr) {
        // A new block; the old one's room is left unused (and, unwritten, untouched).
        const size_t size = std::max(kBlock, bytes + alignment);
        // Growing the vector first means emplace_back cannot throw while the new block is still a
        // raw pointer, which would leak it.
        blocks_.reserve(blocks_.size() + 1);
        blocks_.emplace_back(static_cast<uint8_t*>(hugePageMemory()->allocate(size)), BlockDeleter{size});
        at = blocks_.back().get();
        space = size;
        limit_ = blocks_.back().get() + size;
        // Cannot fail: the block has at least `alignment` bytes beyond `bytes`.
        std::align(alignment, bytes, at, space);
    }
    cursor_ = static_cast<uint8_t*>(at);
    return cursor_;
}

}  // namespace prask::store
