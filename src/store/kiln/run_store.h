// Append-only memory for one kiln worker's runs: blocks on huge pages, each
// run placed right after the one before, so the pages touched are about the
// bytes written. Nothing is freed before the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace prask::store {

class RunStore {
public:
    // At least `bytes` bytes of room aligned to `alignment`, of which keep()
    // keeps the first ones; the rest is offered again. Throws std::bad_alloc.
    uint8_t* room(size_t bytes, size_t alignment);

    // Keeps the first `bytes` bytes of the last room.
    void keep(size_t bytes) { cursor_ += bytes; }

private:
    static constexpr size_t kBlock = size_t{32} << 20;

    struct BlockDeleter {
        size_t bytes = 0;
        void operator()(uint8_t* block) const noexcept;
    };

    std::vector<std::unique_ptr<uint8_t[], BlockDeleter>> blocks_;
    uint8_t* cursor_ = nullptr;  // the room is [cursor_, limit_)
    uint8_t* limit_ = nullptr;
};

}  // namespace prask::store
