#include "common/reused_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace prask {
namespace {

// Tables made one after another: the largest block given back is lent again
// to every table that fits in it, whatever size each asks for; a larger
// table gets fresh memory and, given back, takes the kept block's place.
TEST(ReusedBlock, LendsTheLargestBlockGivenBackToTheNextTableThatFits) {
    ReusedBlock memory;
    void* first = memory.allocate(4096, 8);
    memory.deallocate(first, 4096, 8);
    void* smaller = memory.allocate(1000, 8);
    EXPECT_EQ(smaller, first);
    memory.deallocate(smaller, 1000, 8);
    void* again = memory.allocate(4096, 8);  // the block kept its whole size
    EXPECT_EQ(again, first);

    // While the kept block is lent, another table gets memory of its own.
    void* beside = memory.allocate(64, 8);
    EXPECT_NE(beside, first);
    memory.deallocate(beside, 64, 8);  // smaller than the lent block: kept until a larger one comes back
    memory.deallocate(again, 4096, 8);
    EXPECT_EQ(memory.allocate(4096, 8), first);
    memory.deallocate(first, 4096, 8);

    void* larger = memory.allocate(8192, 8);
    EXPECT_NE(larger, first);
    memory.deallocate(larger, 8192, 8);
    EXPECT_EQ(memory.allocate(5000, 8), larger);
    memory.deallocate(larger, 5000, 8);
}

// A vector that grows through the resource reads and writes every element
// of each block it is lent (under AddressSanitizer, a block too small fails).
TEST(ReusedBlock, ServesGrowingVectorsOneAfterAnother) {
    ReusedBlock memory;
    for (size_t round = 1; round <= 4; ++round) {
        std::pmr::vector<size_t> table(&memory);
        for (size_t i = 0; i < round * 1000; ++i) table.push_back(i);
        size_t sum = 0;
        for (size_t value : table) sum += value;
        EXPECT_EQ(sum, round * 1000 * (round * 1000 - 1) / 2) << round;
    }
}

}  // namespace
}  // namespace prask
