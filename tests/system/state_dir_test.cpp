#include "system/state_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::TempDir;

TEST(StateDir, NearestLevelWins) {
    TempDir tree;
    tree.mkdir("a/b/c/d");
    struct Case {
        std::vector<std::string> markers;  // created under the tree; a trailing "/" makes a directory
        std::string cwd;
        std::string expected;
    };
    const Case cases[] = {
        {{"a/b/c/d/.zode/"}, "a/b/c/d", ".zode"},
        {{"a/b/.git"}, "a/b/c/d", "../../.zode"},  // a .git file (a worktree link) counts
        {{"a/.zode/", "a/b/c/.git/"}, "a/b/c/d", "../.zode"},
        {{"a/b/c/d/.git/"}, "a/b/c/d", ".zode"},
    };
    for (const Case& c : cases) {
        TempDir fresh;
        fresh.mkdir("a/b/c/d");
        for (const std::string& marker : c.markers) {
            if (marker.back() == '/') fresh.mkdir(marker);
            else fresh.write(marker, "gitdir: elsewhere\n");
        }
        ScopedCwd cwd(fresh.path() / c.cwd);
        EXPECT_EQ(searchStateDir(), c.expected) << c.markers.front();
    }
}

TEST(StateDir, NothingWithinFortyLevelsGivesTheDefault) {
    TempDir tree;
    std::string deep;
    for (int i = 0; i < 42; ++i) deep += "d/";
    tree.mkdir(deep);
    tree.mkdir(".zode");  // 42 levels up: out of reach
    ScopedCwd cwd(tree.path() / deep);
    EXPECT_EQ(searchStateDir(), ".zode");
}

TEST(StateDir, FifoNamedZodeDoesNotBlock) {
    TempDir tree;
    ASSERT_EQ(::mkfifo((tree.path() / ".zode").c_str(), 0600), 0);
    ScopedCwd cwd(tree.path());
    EXPECT_EQ(searchStateDir(), ".zode");
}

TEST(StateDir, CachedForTheProcess) {
    // Whatever the first caller in this process found (an earlier test may
    // have been first) stays, wherever the process goes: here to a level
    // whose own answer differs from it.
    const std::string first(findStateDir());
    const bool shallow = first != "../.zode";
    TempDir tree;
    tree.mkdir("x/.git");
    tree.mkdir("x/y/z");
    ScopedCwd cwd(tree.path() / (shallow ? "x/y" : "x/y/z"));
    ASSERT_EQ(searchStateDir(), shallow ? "../.zode" : "../../.zode");
    EXPECT_EQ(findStateDir(), first);
}

}  // namespace
}  // namespace prask
