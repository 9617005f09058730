#include "common/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/faulty_memory.h"

namespace prask {
namespace {

using test::FaultyMemory;

TEST(Arena, AllocationsAreAlignedDisjointAndKept) {
    FaultyMemory memory;
    {
        Arena arena(&memory);
        struct Piece {
            char* at;
            size_t size;
        };
        std::vector<Piece> pieces;
        const size_t sizes[] = {1, 7, 64, 3, 20000, 100000, 1 << 20, (1 << 20) + 1, 5, 3 << 20, 0, 9};
        const size_t alignments[] = {1, 8, 16, 64, 4096};
        size_t n = 0;
        for (int round = 0; round < 20; ++round) {
            for (size_t size : sizes) {
                size_t alignment = alignments[n++ % std::size(alignments)];
                char* at = static_cast<char*>(arena.allocate(size, alignment));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % alignment, 0u);
                std::memset(at, static_cast<int>(pieces.size() & 0x7F), size);
                pieces.push_back({at, size});
            }
        }
        // Each piece still holds its own fill: nothing overlapped.
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (size_t j = 0; j < pieces[i].size; j += 997) {
                ASSERT_EQ(pieces[i].at[j], static_cast<char>(i & 0x7F)) << i;
            }
        }
        EXPECT_GT(arena.reservedBytes(), 0u);
        EXPECT_EQ(arena.copy("abc"), "abc");
        arena.release();
        EXPECT_EQ(arena.reservedBytes(), 0u);
        EXPECT_EQ(memory.live_bytes.load(), 0);
        EXPECT_EQ(arena.copy("again"), "again");
    }
    EXPECT_EQ(memory.live_bytes.load(), 0);
}

TEST(Arena, SmallRequestsShareChunksAndWasteStaysSmall) {
    FaultyMemory memory;
    Arena arena(&memory);
    size_t total = 0;
    for (size_t i = 0; i < 20000; ++i) {
        size_t size = 1 + (i * 7919) % 30000;  // up to 30 KB, like source files
        arena.allocateBytes(size);
        total += size;
    }
    EXPECT_LT(memory.calls.load(), 200u);
    EXPECT_LT(arena.reservedBytes(), total + total / 3);
}

// The sizes an upstream was asked for, over the heap.
class SizeLog final : public std::pmr::memory_resource {
public:
    std::vector<size_t> sizes;

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        sizes.push_back(bytes);
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* memory, size_t bytes, size_t alignment) override {
        std::pmr::new_delete_resource()->deallocate(memory, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Chunks are the sizes asked for, header included, so that chunks of whole
// huge pages map nothing more; only a request too large for a chunk's
// quarter adds the header to its own size.
TEST(Arena, ChunksTakeTheirSizesHeaderIncluded) {
    constexpr size_t kMiB = 1 << 20;
    struct Case {
        const char* what;
        ArenaChunks chunks;
        std::vector<size_t> requests;
        std::vector<size_t> expected;
    };
    const std::vector<size_t> small(400, 100'000);  // 40 MB
    const Case cases[] = {
        {"default", {}, {1, 20'000, 100'000}, {64 * 1024, 512 * 1024}},
        {"huge pages", {2 * kMiB, 8 * kMiB}, small,
         {2 * kMiB, 4 * kMiB, 8 * kMiB, 8 * kMiB, 8 * kMiB, 8 * kMiB, 8 * kMiB}},
        {"a chunk's quarter", {2 * kMiB, 8 * kMiB}, {2 * kMiB - 4}, {8 * kMiB}},
        {"own chunk", {2 * kMiB, 8 * kMiB}, {1, 2 * kMiB}, {2 * kMiB, 2 * kMiB + 16}},  // a 16-byte header
    };
    for (const Case& c : cases) {
        SizeLog log;
        Arena arena(&log, c.chunks);
        for (size_t request : c.requests) std::memset(arena.allocateBytes(request), 1, request);
        EXPECT_EQ(log.sizes, c.expected) << c.what;
    }
}

// A raised chunk size holds from the next chunk on, never beyond the largest,
// never lowers the doubling, and is forgotten by release().
TEST(Arena, RaisedChunksSkipTheSmallerOnes) {
    constexpr size_t kKiB = 1024;
    SizeLog log;
    Arena arena(&log, {64 * kKiB, 4096 * kKiB});
    std::memset(arena.allocateBytes(10'000), 1, 10'000);
    arena.raiseNextChunk(2048 * kKiB);
    std::memset(arena.allocateBytes(1'000), 1, 1'000);  // still in the first chunk
    std::memset(arena.allocateBytes(60'000), 1, 60'000);
    arena.raiseNextChunk(1024 * kKiB);
    arena.raiseNextChunk(64 * 1024 * kKiB);
    for (int i = 0; i < 3; ++i) std::memset(arena.allocateBytes(1'000'000), 1, 1'000'000);
    arena.release();
    std::memset(arena.allocateBytes(1), 1, 1);
    EXPECT_EQ(log.sizes, (std::vector<size_t>{64 * kKiB, 2048 * kKiB, 4096 * kKiB, 64 * kKiB}));
}

TEST(Arena, FailedUpstreamThrowsAndLeavesTheArenaUsable) {
    FaultyMemory memory;
    Arena arena(&memory);
    std::string_view kept = arena.copy("kept");
    memory.fail_from_size = 1 << 20;
    EXPECT_THROW(arena.allocateBytes(2 << 20), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(arena.allocate(SIZE_MAX / 2, 8)), std::bad_alloc);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(arena.copy("more"), "more");
    // A pmr container grows inside the arena.
    std::pmr::vector<int> numbers(&arena);
    for (int i = 0; i < 10000; ++i) numbers.push_back(i);
    EXPECT_EQ(numbers[9999], 9999);
}

}  // namespace
}  // namespace prask
