/*
 * A memory resource that holds at most one spare block. A request that fits takes the spare out of
 * kept_ and records it in lent_; others go to the heap. On return the larger of the spare and the
 * returned block stays, the spare on a tie, and the destructor frees what is kept.
 */
#include "common/reused_block.h"

#include <utility>

namespace prask {

ReusedBlock::~ReusedBlock() {
    if (kept_.data != nullptr) upstream()->deallocate(kept_.data, kept_.bytes, kept_.alignment);
}

void* ReusedBlock::do_allocate(size_t bytes, size_t alignment) {
    if (kept_.data != nullptr && bytes <= kept_.bytes && alignment <= kept_.alignment) {
        lent_ = std::exchange(kept_, Block{});
        return lent_.data;
    }
    return upstream()->allocate(bytes, alignment);
}

void ReusedBlock::do_deallocate(void* data, size_t bytes, size_t alignment) {
    Block block{data, bytes, alignment};
    // A 4096-byte block lent for 1000 bytes comes back as 1000; lent_ restores the size and
    // alignment the heap must be given on release.
    if (data == lent_.data) block = std::exchange(lent_, Block{});
    if (kept_.data != nullptr && kept_.bytes >= block.bytes) {
        upstream()->deallocate(block.data, block.bytes, block.alignment);
        return;
    }
    if (kept_.data != nullptr) upstream()->deallocate(kept_.data, kept_.bytes, kept_.alignment);
    kept_ = block;
}

}  // namespace prask
