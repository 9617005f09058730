#include "common/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <utility>
#include <vector>

namespace prask {
namespace {

constexpr size_t kHuge = 2 << 20;
constexpr size_t kBlockBytes = (9 << 20) + 12345;

char patternAt(size_t i) { return static_cast<char>(i * 131 + 7); }

// Populating keeps what the block holds, whatever the split: parts of whole
// huge pages, parts of small pages (more parts than huge pages), blocks that
// start and end inside a page, a block smaller than one page.
TEST(PageMemory, PopulatingPartsKeepsTheContents) {
    std::pmr::memory_resource* memory = hugePageMemory();
    char* block = static_cast<char*>(memory->allocate(kBlockBytes, 16));
    for (size_t i = 0; i < kBlockBytes; ++i) block[i] = patternAt(i);
    struct Case {
        size_t offset;
        size_t bytes;
        size_t parts;
    };
    for (const Case& c : {Case{0, kBlockBytes, 1}, Case{4097, kBlockBytes - 5000, 3}, Case{100, kBlockBytes - 200, 64},
                          Case{100, 3 * 4096, 8}, Case{10, 1000, 2}, Case{0, kBlockBytes, 0}}) {
        for (size_t part = 0; part < c.parts; ++part) populatePagePart(block + c.offset, c.bytes, part, c.parts);
    }
    size_t changed = 0;
    for (size_t i = 0; i < kBlockBytes; ++i) changed += block[i] != patternAt(i);
    EXPECT_EQ(changed, 0u);
    memory->deallocate(block, kBlockBytes, 16);
}

// Dropping all parts zeroes exactly the pages that lie whole in the range:
// huge pages when there are as many as parts, else small ones; what the
// range holds only in part, and everything outside it, stays.
TEST(PageMemory, DroppingPartsZeroesTheWholePagesOfTheRange) {
    struct Case {
        size_t offset;
        size_t bytes;
        size_t parts;
        size_t zero_from;  // offsets in the block, which starts on a huge page
        size_t zero_to;
    };
    for (const Case& c : {Case{100, kBlockBytes - 200, 3, kHuge, 4 * kHuge},
                          Case{100, kBlockBytes - 200, 64, 4096, (kBlockBytes - 100) / 4096 * 4096},
                          Case{0, kBlockBytes, 4, 0, 4 * kHuge}, Case{10, 1000, 2, 0, 0}}) {
        std::pmr::memory_resource* memory = hugePageMemory();
        char* block = static_cast<char*>(memory->allocate(kBlockBytes, 16));
        for (size_t i = 0; i < kBlockBytes; ++i) block[i] = patternAt(i);
        for (size_t part = 0; part < c.parts; ++part) dropPagePart(block + c.offset, c.bytes, part, c.parts);
        size_t wrong = 0;
        for (size_t i = 0; i < kBlockBytes; ++i) {
            const bool dropped = i >= c.zero_from && i < c.zero_to;
            wrong += block[i] != (dropped ? '\0' : patternAt(i));
        }
        EXPECT_EQ(wrong, 0u) << c.offset << " " << c.bytes << " " << c.parts;
        memory->deallocate(block, kBlockBytes, 16);
    }
}

// Dropping a range zeroes its whole small pages, also inside a huge page it
// holds only in part; the rest stays.
TEST(PageMemory, DroppingARangeZeroesItsWholeSmallPages) {
    struct Case {
        size_t offset;
        size_t bytes;
        size_t zero_from;
        size_t zero_to;
    };
    for (const Case& c : {Case{kHuge + 5000, kBlockBytes - kHuge - 5003, kHuge + 8192, kBlockBytes / 4096 * 4096},
                          Case{100, 9000, 4096, 8192}, Case{10, 4000, 0, 0}}) {
        std::pmr::memory_resource* memory = hugePageMemory();
        char* block = static_cast<char*>(memory->allocate(kBlockBytes, 16));
        for (size_t i = 0; i < kBlockBytes; ++i) block[i] = patternAt(i);
        dropPages(block + c.offset, c.bytes);
        size_t wrong = 0;
        for (size_t i = 0; i < kBlockBytes; ++i) {
            const bool dropped = i >= c.zero_from && i < c.zero_to;
            wrong += block[i] != (dropped ? '\0' : patternAt(i));
        }
        EXPECT_EQ(wrong, 0u) << c.offset << " " << c.bytes;
        memory->deallocate(block, kBlockBytes, 16);
    }
}

// The process's mapped bytes.
uint64_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

// Blocks of a huge page or more start on a huge-page boundary and hold all
// their bytes, as the smaller ones from the heap do, and blocks side by side
// do not overlap. A large block freed gives back all it mapped, the trimmed
// ends included: many in turn leave the process no larger.
TEST(PageMemory, BlocksAreAlignedWholeAndGiveBackWhatTheyMapped) {
    std::pmr::memory_resource* memory = hugePageMemory();
    std::vector<std::pair<char*, size_t>> blocks;
    for (size_t bytes : {size_t{1}, size_t{4096}, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge + 7, 4 * kHuge}) {
        char* block = static_cast<char*>(memory->allocate(bytes, 16));
        if (bytes >= kHuge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u) << bytes;
        }
        blocks.emplace_back(block, bytes);
    }
    for (const auto& [block, bytes] : blocks) {
        for (size_t i = 0; i < bytes; i += 4096) block[i] = static_cast<char>(bytes + i);
        block[bytes - 1] = static_cast<char>(bytes);
    }
    for (const auto& [block, bytes] : blocks) {
        for (size_t i = 0; i + 1 < bytes; i += 4096) ASSERT_EQ(block[i], static_cast<char>(bytes + i)) << bytes;
        EXPECT_EQ(block[bytes - 1], static_cast<char>(bytes));
        memory->deallocate(block, bytes, 16);
    }
    const uint64_t before = mappedBytes();
    for (int round = 0; round < 2000; ++round) memory->deallocate(memory->allocate(5 * kHuge + 7, 16), 5 * kHuge + 7, 16);
    EXPECT_LT(mappedBytes(), before + (4 << 20));
}

}  // namespace
}  // namespace prask
