/*
 * Checks a path lookup table, the prefix that places a working directory below a tree, and the
 * decision whether a file's times allow its stored copy to be used. Every input is built in
 * memory. Lookups answer with positions in the caller's own path list, so the same list goes to
 * the build and to each find. Many cases sit in pairs on either side of a limit, so that moving
 * the limit by one fails one of them.
 */
#include "store/state/path_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/state/state_files.h"

namespace prask::store {
namespace {

TEST(BuildPathIndex, SizesTheTableAtLeastTwiceThePathsAndEight) {
    struct Case {
        size_t paths;
        uint64_t slots;
    };
    // The expected size is the smallest power of two that is at least 8 and at least twice the
    // paths: 4 paths need 8 slots, 5 need 10 and get 16, 1000 need 2000 and get 2048.
    for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{4, 8}, Case{5, 16}, Case{8, 16}, Case{9, 32}, Case{1000, 2048}}) {
        std::vector<std::string> owned;
        for (size_t i = 0; i < c.paths; ++i) owned.push_back("dir/file" + std::to_string(i));
        // The views point into the strings of `owned`, so they are taken only after the last
        // push_back; a later growth would move the strings and leave the views dangling.
        std::vector<std::string_view> paths(owned.begin(), owned.end());
        auto index = buildPathIndex(paths);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->slotCount(), c.slots) << c.paths;
        EXPECT_EQ(index->mask, c.slots - 1);
        for (size_t i = 0; i < c.paths; ++i) EXPECT_EQ(index->find(paths, paths[i]), i);
        // A prefix shared by all the stored paths is not a match, and with 0 paths the search must
        // still end.
        EXPECT_FALSE(index->find(paths, "dir/file"));
        EXPECT_FALSE(index->find(paths, ""));
    }
}

TEST(BuildPathIndex, FindsTheFirstOfEqualPaths) {
    const std::vector<std::string_view> paths = {"a", "same", "b", "same", "same"};
    auto index = buildPathIndex(paths);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->find(paths, "same"), 1u);
    EXPECT_EQ(index->find(paths, "b"), 2u);
}

TEST(ComputeTreePrefix, NamesTheWorkingDirectoryBelowTheTreeOrNothing) {
    using Opt = std::optional<std::string_view>;
    struct Case {
        std::string_view stateDir;
        // An empty prefix and no prefix are different answers: the first means the tree's own
        // directory, the second that no place below the tree is known.
        Opt cwd, tree, prefix;
    };
    for (const Case& c : {
             Case{".zode", std::nullopt, std::nullopt, ""},                   // the tree itself, nothing resolved
             Case{"../.zode", "/t/sub", "/t", "sub"},
             Case{"../../.zode", "/t/sub/dir", "/t", "sub/dir"},
             Case{"../.zode", "/t", "/t", ""},                                // resolved to the same place
             Case{"../.zode", "/", "/", ""},
             Case{"../.zode", "/sub", "/", "sub"},                            // the tree is the root directory
             Case{"../../.zode", "/a/b", "/", "a/b"},
             Case{"../.zode", "/u/sub", "/t", std::nullopt},                 // outside the tree
             Case{"../.zode", "/tt/sub", "/t", std::nullopt},                // a longer name, not below
             Case{"../.zode", "/t", "/t/sub", std::nullopt},
             Case{"../.zode", std::nullopt, "/t", std::nullopt},              // a resolution failed
             Case{"../.zode", "/t/sub", std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(computeTreePrefix(c.stateDir, c.cwd, c.tree), c.prefix)
            << c.stateDir << " " << c.cwd.value_or("-") << " " << c.tree.value_or("-");
    }
    // The limit counts the prefix alone, not the whole directory: 4097 bytes after "/t/" are
    // refused, 4096 pass although the full path has 4099.
    const std::string deep = "/t/" + std::string(4097, 'd');
    EXPECT_FALSE(computeTreePrefix("../.zode", deep, "/t"));
    EXPECT_EQ(computeTreePrefix("../.zode", deep.substr(0, deep.size() - 1), "/t"), std::string(4096, 'd'));
}

TEST(IsStoredCopyFresh, NeedsBothTimesMoreThanTheLagBeforeTheBuild) {
    constexpr WallNanos kSecond = 1'000'000'000;
    // The cutoff is 1000.496 s. Times of 999 s on both sides, plus the possible extra second, stay
    // below it; 1000 s plus one does not.
    constexpr WallNanos kBuild = 1000 * kSecond + 500'000'000;
    constexpr WallNanos kLag = 4'000'000;
    struct Case {
        std::optional<WallNanos> modified, changed;
        bool fresh;
    };
    for (const Case& c : {
             Case{kBuild - kLag - 1, kBuild - kLag - 1, true},
             Case{kBuild - kLag, kBuild - kLag - 1, false},  // within a tick of the build
             Case{kBuild - kLag - 1, kBuild - kLag, false},
             Case{kBuild, kBuild - kSecond, false},          // equal to the build time
             Case{kBuild + 1, kBuild - kSecond, false},
             Case{std::nullopt, kBuild - kSecond, false},    // a time the file system does not keep
             Case{kBuild - kSecond, std::nullopt, false},
             // Whole seconds on both: the file may be up to a second younger.
             Case{999 * kSecond, 999 * kSecond, true},
             Case{1000 * kSecond, 999 * kSecond, false},
             Case{1000 * kSecond, 1000 * kSecond + 1, true},  // one time has nanoseconds
         }) {
        FileStamp stamp{c.modified, c.changed, 0, true};
        EXPECT_EQ(isStoredCopyFresh(stamp, kBuild, kLag), c.fresh)
            << static_cast<int64_t>(c.modified.value_or(-1)) << " " << static_cast<int64_t>(c.changed.value_or(-1));
    }
}

}  // namespace
}  // namespace prask::store
