#include "common/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace prask {
namespace {

// Populating keeps what the block holds, whatever the split: blocks that
// start and end inside a page, more parts than pages, a block smaller than
// one page.
TEST(PageMemory, PopulatingPartsKeepsTheContents) {
    constexpr size_t kBytes = (9 << 20) + 12345;
    std::pmr::memory_resource* memory = pageMemory();
    char* block = static_cast<char*>(memory->allocate(kBytes, 16));
    for (size_t i = 0; i < kBytes; ++i) block[i] = static_cast<char>(i * 131 + 7);
    struct Case {
        size_t offset;
        size_t bytes;
        size_t parts;
    };
    for (const Case& c : {Case{0, kBytes, 1}, Case{4097, kBytes - 5000, 3}, Case{100, kBytes - 200, 64},
                          Case{100, 3 * 4096, 8}, Case{10, 1000, 2}, Case{0, kBytes, 0}}) {
        for (size_t part = 0; part < c.parts; ++part) populatePagePart(block + c.offset, c.bytes, part, c.parts);
    }
    size_t changed = 0;
    for (size_t i = 0; i < kBytes; ++i) changed += block[i] != static_cast<char>(i * 131 + 7);
    EXPECT_EQ(changed, 0u);
    memory->deallocate(block, kBytes, 16);
}

}  // namespace
}  // namespace prask
