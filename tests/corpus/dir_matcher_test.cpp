/*
 * These tests build chains of per-directory ignore nodes from real rule files in a temporary tree
 * and check which rule decides a path. Each test writes the files, loads a parent node before its
 * children, since a child is handed its parent, and then matches paths starting from the deepest
 * node. The paths are relative, so they depend on the working directory being the temporary tree.
 * A repository base limits how far up git rules reach.
 */
#include "corpus/dir_matcher.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::TempDir;

class DirMatcherTest : public ::testing::Test {
protected:
    // Order matters: cwd is built from tmp's path, and reverse destruction ends cwd before the
    // directory it refers to.
    TempDir tmp;
    ScopedCwd cwd{tmp.path()};
    IgnoreSet set;

    void SetUp() override {
        set.use_gitignore = true;
        set.use_dot_ignore = true;
    }
    // The caller states in noted which files a directory listing would have shown. Null is also a
    // valid result (no rules and no parent), so the expectation is what tells a failed load from
    // an empty one.
    DirMatcherRef load(DirMatcherRef parent, std::string_view dir, NotedIgnoreFiles noted) {
        Result<DirMatcherRef> node = loadDirMatcher(set, std::move(parent), dir, dir, noted);
        EXPECT_TRUE(node.has_value());
        return node.value_or(nullptr);
    }
    static IgnoreVerdict verdictOf(const DirMatcherRef& node, std::string_view path, bool is_dir = false,
                                   uint64_t min_slashes = 0, bool fold = false, RepoBase repo = {}) {
        IgnoreVerdict verdict;
        matchDirMatcherChain(node.get(), fold, min_slashes, path, is_dir, repo, verdict);
        return verdict;
    }
};

TEST_F(DirMatcherTest, DirectoriesWithoutRulesShareTheirParentsNode) {
    tmp.write("a/.gitignore", "*.log\n");
    tmp.mkdir("a/b");
    DirMatcherRef a = load(nullptr, "a", {.gitignore = true});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(load(a, "a/b", {}), a);
    EXPECT_EQ(load(a, "a/b", {.gitignore = true}), a);  // noted but unreadable: no rules
    // No .git exists on disk here; the noted flag alone is enough to get a separate node.
    DirMatcherRef repo = load(a, "a/b", {.git = true});
    ASSERT_NE(repo, a);
    EXPECT_TRUE(repo->holds_git);
    EXPECT_EQ(repo->parent, a);

    set.use_gitignore = false;  // without git rules neither .gitignore nor ".git" counts
    EXPECT_EQ(load(nullptr, "a", {.gitignore = true, .git = true}), nullptr);
}

TEST_F(DirMatcherTest, NearerDirectoriesOverrideAndOwnRulesNeverDecideTheirDirectory) {
    tmp.write("a/.gitignore", "*.log\nsub\n");
    tmp.write("a/b/.ignore", "!keep.log\n");
    tmp.write("a/b/.rgignore", "keep.log\n!sub\n");
    DirMatcherRef a = load(nullptr, "a", {.gitignore = true});
    DirMatcherRef b = load(a, "a/b", {.ignore = true, .rgignore = true});
    // A kept path was matched by a negated rule, which differs from no rule matching at all, so
    // both flags are compared.
    IgnoreVerdict dropped{true, true}, kept{false, true}, none{};
    auto same = [](IgnoreVerdict x, IgnoreVerdict y) { return x.ignored == y.ignored && x.matched == y.matched; };
    EXPECT_TRUE(same(verdictOf(b, "a/b/x.log"), dropped));
    EXPECT_TRUE(same(verdictOf(b, "a/b/keep.log"), dropped));  // .rgignore comes last
    EXPECT_TRUE(same(verdictOf(b, "a/b/sub", true), kept));
    EXPECT_TRUE(same(verdictOf(a, "a/b/sub", true), dropped));
    EXPECT_TRUE(same(verdictOf(a, "a", true), none));
    EXPECT_TRUE(same(verdictOf(b, "./a/b/x.log"), dropped));
    EXPECT_TRUE(same(verdictOf(b, "elsewhere/x.log"), none));
}

TEST_F(DirMatcherTest, OuterGitRulesStopAtTheRepositoryBase) {
    tmp.write("a/.gitignore", "*.log\n");
    tmp.write("a/.ignore", "*.ign\n");
    DirMatcherRef a = load(nullptr, "a", {.gitignore = true, .ignore = true});
    DirMatcherRef inner = load(a, "a/inner", {.git = true});
    RepoBase repo = repoBaseForPath(set, inner.get(), "a/inner/x.log");
    EXPECT_TRUE(repo.found);
    // The prefix is the length of "a/inner", without the slash after it.
    EXPECT_EQ(repo.prefix, 7u);
    EXPECT_FALSE(verdictOf(inner, "a/inner/x.log", false, 0, false, repo).matched);
    EXPECT_TRUE(verdictOf(inner, "a/inner/x.ign", false, 0, false, repo).ignored);
    // Rule by rule (folding) the same holds.
    EXPECT_FALSE(verdictOf(inner, "a/inner/X.LOG", false, 0, true, repo).matched);
    // The upper-case name matches only when folding works, so the missing match for X.LOG above
    // comes from the repository base and not from case.
    EXPECT_TRUE(verdictOf(inner, "a/inner/X.IGN", false, 0, true, repo).ignored);

    // The recorded repository roots of the set count too; the deeper base wins.
    set.repo_roots.emplace("a/inner/deeper");
    RepoBase deeper = repoBaseForPath(set, inner.get(), "a/inner/deeper/x");
    EXPECT_EQ(deeper.prefix, 14u);
    set.repo_roots.clear();
    set.repo_roots.emplace("");
    // A root at the working directory has prefix 0, so only found tells it from having no
    // repository.
    EXPECT_EQ(repoBaseForPath(set, a.get(), "a/x.log").prefix, 0u);
    EXPECT_TRUE(repoBaseForPath(set, a.get(), "a/x.log").found);
}

// A rule of the working directory's node never applies to the walk root or
// above it; the compiled lookup cannot count slashes, so that node then goes
// rule by rule.
TEST_F(DirMatcherTest, WorkingDirectoryNodeHonoursTheRootDepth) {
    tmp.write(".ignore", "build\n");
    DirMatcherRef top = load(nullptr, "", {.ignore = true});
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(verdictOf(top, "build", true).ignored);
    // With at least one slash required, "build" has none and is passed over, while "build/x/build"
    // has two and is ignored.
    EXPECT_FALSE(verdictOf(top, "build", true, 1).matched);
    EXPECT_TRUE(verdictOf(top, "build/x/build", true, 1).ignored);
}

}  // namespace
}  // namespace prask
