/*
 * Random sorted lists of files are merged through planMerge and mergePart, and the result is
 * checked against a plain sort of all the files. Each round builds the lists with their own
 * running offsets, plans the merge in parts, lets each part fill its share of one output, and then
 * recomputes the offsets over the whole.
 */
#include "corpus/listed_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace prask {
namespace {

// Lists as the walk workers leave them (sorted, running offsets), merged in
// parts and checked against one sort of everything.
TEST(ListedMerge, PartsMergeToTheSortedWholeWithItsOffsets) {
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 rng(3);
    // Gives a number from 0 to n - 1; n must be at least 1, since n - 1 would wrap at 0.
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::vector<std::string> names;  // few distinct paths, so equal paths occur across lists
    for (int i = 0; i < 60; ++i) {
        std::string name;
        // The byte 0xff must sort after the ASCII characters, which holds only if bytes are
        // compared as unsigned.
        for (size_t length = 1 + below(4); length > 0; --length) name += "ab/\xff"[below(4)];
        names.push_back(name);
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<std::vector<ListedFile>> lists(1 + below(5));
        std::vector<std::pair<std::string_view, uint64_t>> everything;
        for (std::vector<ListedFile>& list : lists) {
            // Every third round has at most 2 files in a list, so empty lists and plans with more
            // parts than files occur too.
            for (size_t n = below(round % 3 == 0 ? 3 : 80); n > 0; --n) {
                list.push_back({names[below(names.size())], nullptr, 0, below(1000), 0, 0});
            }
            std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.path < b.path; });
            uint64_t offset = 0, pathOffset = 0;
            for (ListedFile& file : list) {
                // Offsets count from the start of this list alone: sizes 5 and 7 give 0 and 5. The
                // merge has to replace them with offsets over the whole output.
                file.offset = offset;
                file.path_offset = pathOffset;
                offset += file.size;
                pathOffset += file.path.size();
                everything.emplace_back(file.path, file.size);
            }
        }
        std::vector<std::span<const ListedFile>> spans(lists.begin(), lists.end());
        const size_t parts = 1 + below(9);
        std::vector<MergePart> plan = planMerge(spans, parts);
        ASSERT_EQ(plan.size(), parts);
        std::vector<ListedFile> merged(everything.size());
        size_t covered = 0;
        for (const MergePart& part : plan) {
            // Each part must start where the one before it ended, so the parts leave no gap and
            // never write the same slot.
            EXPECT_EQ(part.first, covered);
            covered += part.count;
            mergePart(part, merged);
        }
        ASSERT_EQ(covered, everything.size());

        std::stable_sort(everything.begin(), everything.end(),
                         [](auto& a, auto& b) { return a.first < b.first; });
        uint64_t offset = 0, pathOffset = 0;
        for (size_t i = 0; i < merged.size(); ++i) {
            // Only paths are compared by position; the offsets are summed from the merged files'
            // own sizes, so they hold whichever order equal paths took.
            ASSERT_EQ(merged[i].path, everything[i].first) << "round " << round << " at " << i;
            EXPECT_EQ(merged[i].offset, offset);
            EXPECT_EQ(merged[i].path_offset, pathOffset);
            offset += merged[i].size;
            pathOffset += merged[i].path.size();
        }
        // Equal paths may come in any order, but every file is there once.
        std::vector<std::pair<std::string_view, uint64_t>> got;
        for (const ListedFile& file : merged) got.emplace_back(file.path, file.size);
        std::sort(got.begin(), got.end());
        // Sorting whole pairs orders equal paths by size as well, which makes the two lists
        // comparable.
        std::sort(everything.begin(), everything.end());
        ASSERT_EQ(got, everything);
    }
}

}  // namespace
}  // namespace prask
