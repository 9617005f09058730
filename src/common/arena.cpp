/*
 * Serves requests by advancing a cursor through the current chunk and goes to the upstream when
 * one does not fit. Large requests get a chunk to themselves, others open a new current chunk, and
 * all chunks hang on one list that release() walks to give them back. The size that takeChunk
 * stores in the header is what release() later hands to the upstream.
 */
#include "common/arena.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace prask {

struct Arena::Chunk {
    Chunk* next;
    size_t size;  // the header included
};

namespace {

// Rounds the two header fields up so that the bytes behind them are aligned for std::max_align_t:
// with 8-byte pointers and an alignment of 16, (16 + 15) & ~15 = 16.
constexpr size_t kHeaderSize = (sizeof(void*) * 2 + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

char* chunkBytes(void* chunk) { return static_cast<char*>(chunk) + kHeaderSize; }

// Needs a power of two: 0x1003 aligned to 8 is 0x100A & ~7 = 0x1008.
uintptr_t alignUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) & ~uintptr_t(alignment - 1); }

}  // namespace

Arena::Chunk* Arena::takeChunk(size_t size) {
    void* memory = upstream_->allocate(size, alignof(std::max_align_t));
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->size = size;
    // Counted only once the upstream has delivered, so a throw leaves the arena as it was. The
    // caller still has to set next.
    reserved_ += size - kHeaderSize;
    return chunk;
}

void* Arena::do_allocate(size_t bytes, size_t alignment) {
    uintptr_t start = alignUp(reinterpret_cast<uintptr_t>(cursor_), alignment);
    // Alignment can push start past limit_, and the subtraction would then wrap, so that is tested
    // first.
    if (cursor_ != nullptr && start <= reinterpret_cast<uintptr_t>(limit_) &&
        bytes <= static_cast<size_t>(reinterpret_cast<uintptr_t>(limit_) - start)) {
        cursor_ = reinterpret_cast<char*>(start + bytes);
        return reinterpret_cast<void*>(start);
    }
    if (bytes > SIZE_MAX / 4 - alignment) throw std::bad_alloc();
    // Chunks are requested with the alignment of std::max_align_t, so a stricter one may skip
    // bytes and needs that much extra room.
    size_t padded = bytes + (alignment > alignof(std::max_align_t) ? alignment : 0);
    if (padded > (sizes_.max - kHeaderSize) / 4) {
        // A chunk of its own, linked behind the current one so that the
        // current chunk keeps serving small requests.
        Chunk* chunk = takeChunk(kHeaderSize + padded);
        if (chunks_ == nullptr) {
            chunk->next = nullptr;
            chunks_ = chunk;
        } else {
            chunk->next = chunks_->next;
            chunks_->next = chunk;
        }
        return reinterpret_cast<void*>(alignUp(reinterpret_cast<uintptr_t>(chunkBytes(chunk)), alignment));
    }
    // A new current chunk with room for four times the request, so that what
    // is left unused at the end of the previous one stays a small share.
    size_t size = next_chunk_size_;
    while (size - kHeaderSize < padded * 4) size *= 2;
    Chunk* chunk = takeChunk(size);
    next_chunk_size_ = std::min(size * 2, sizes_.max);
    chunk->next = chunks_;
    chunks_ = chunk;
    cursor_ = chunkBytes(chunk);
    limit_ = reinterpret_cast<char*>(chunk) + size;
    start = alignUp(reinterpret_cast<uintptr_t>(cursor_), alignment);
    cursor_ = reinterpret_cast<char*>(start + bytes);
    return reinterpret_cast<void*>(start);
}

std::string_view Arena::copy(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* to = allocateBytes(bytes.size());
    std::memcpy(to, bytes.data(), bytes.size());
    return {to, bytes.size()};
}

void Arena::raiseNextChunk(size_t size) { next_chunk_size_ = std::max(next_chunk_size_, std::min(size, sizes_.max)); }

void Arena::release() noexcept {
    while (chunks_ != nullptr) {
        Chunk* next = chunks_->next;
        upstream_->deallocate(chunks_, chunks_->size, alignof(std::max_align_t));
        chunks_ = next;
    }
    cursor_ = limit_ = nullptr;
    next_chunk_size_ = sizes_.first;
    reserved_ = 0;
}

}  // namespace prask
