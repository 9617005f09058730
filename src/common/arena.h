// A bump allocator over chunks taken from an upstream memory resource.
//
// Allocation moves a pointer inside the current chunk; nothing is freed one by
// one, everything goes back to the upstream at once (release() or the
// destructor). It is not synchronised: one thread allocates from an arena at a
// time, which is how the corpus loader gives each worker its own, lock-free.
// As a std::pmr::memory_resource it also backs pmr containers; memory that a
// growing container gives back stays in the arena until it is released.
//
// Failure: when the upstream fails, the allocation throws std::bad_alloc and
// the arena stays usable (what was allocated before is kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

namespace prask {

// The sizes of an arena's chunks, powers of two of 64 bytes and more with the
// chunk's header counted in: they start at `first` and double up to `max`,
// each with room for four times the request that opened it, so the space lost
// at the end of a chunk stays a small share. A request above a quarter of the
// room of a `max` chunk gets a chunk of its own of just its size and header.
// Over huge-page memory, chunks of 2 MiB and more fill whole huge pages.
struct ArenaChunks {
    size_t first = 64 * 1024;
    size_t max = 4 * 1024 * 1024;
};

class Arena final : public std::pmr::memory_resource {
public:
    explicit Arena(std::pmr::memory_resource* upstream = std::pmr::new_delete_resource(), ArenaChunks chunks = {})
        : upstream_(upstream), sizes_(chunks), next_chunk_size_(chunks.first) {}
    ~Arena() override { release(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` bytes with byte alignment.
    char* allocateBytes(size_t size) { return static_cast<char*>(allocate(size, 1)); }

    // A copy of the bytes, owned by the arena.
    std::string_view copy(std::string_view bytes);

    // Chunks taken from now on are at least `size` bytes, header included
    // (within the largest): for an owner that knows much more is coming, so
    // that the arena skips the smaller chunks it would double through.
    void raiseNextChunk(size_t size);

    // Returns every chunk to the upstream; the arena can be used again.
    void release() noexcept;

    // The free end of the current chunk: what the next small requests take.
    std::span<char> unusedSpace() const { return {cursor_, limit_}; }

    // The usable bytes of every chunk taken from the upstream so far.
    uint64_t reservedBytes() const { return reserved_; }

    std::pmr::memory_resource* upstream() const { return upstream_; }

private:
    struct Chunk;

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // Takes a chunk of `size` bytes, its header included.
    Chunk* takeChunk(size_t size);

    std::pmr::memory_resource* upstream_;
    ArenaChunks sizes_;
    Chunk* chunks_ = nullptr;  // newest first; the current chunk is the first one
    char* cursor_ = nullptr;   // free space of the current chunk: [cursor_, limit_)
    char* limit_ = nullptr;
    size_t next_chunk_size_;
    uint64_t reserved_ = 0;
};

}  // namespace prask
