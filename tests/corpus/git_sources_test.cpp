/*
 * Checks how git's own settings lead to ignore rules, one step at a time and then joined. The
 * first tests cover the steps alone: picking a value out of config text, replacing its tildes, and
 * telling whether a folder is a repository. The RepoExcludes tests then follow a repository's .git
 * to info/exclude and look at the rules stored in an IgnoreSet, while the GlobalExcludes tests
 * compare the raw text chosen through HOME and XDG_CONFIG_HOME. The fixtures are real files in a
 * temporary directory, and relative names depend on ScopedCwd.
 */
#include "corpus/git_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corpus/ignore_eval.h"
#include "corpus/ignore_fixture.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;

// The key matches in either case and under whatever section; blanks, a carriage return and quotes
// around the value are dropped. An empty value or one with a blank inside is passed over, so "/My
// Files/x" yields to /second on the next line.
TEST(FindExcludesFile, ReadsTheFirstUsableValue) {
    struct Case {
        std::string_view config;
        std::optional<std::string_view> value;
    };
    for (const Case& c : {
             Case{"[core]\n\texcludesfile = ~/.gitignore_global\n", "~/.gitignore_global"},
             Case{"ExcludesFile=/x/y\r\n", "/x/y"},
             Case{"excludesFile = \" /q/r \" \t", "/q/r"},
             Case{"excludesfile = \"/My Files/x\"\nexcludesfile = /second\n", "/second"},
             Case{"excludesfile =\nexcludesfile = \"\"\n", std::nullopt},
             Case{"excludesfilex = /a\n", std::nullopt},
             Case{"excludesfile /a\n", std::nullopt},
             Case{"excludesfile = a\tb\n", std::nullopt},
             Case{"[other]\n  excludesfile\t=\t/any/section", "/any/section"},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(findExcludesFile(c.config), c.value) << c.config;
    }
}

// The tilde inside a name is replaced too: with /h as home, "a~b" becomes "a/hb".
TEST(ExpandTilde, ReplacesEveryTildeWhenThereIsAHome) {
    EXPECT_EQ(expandTilde(std::string_view("/h"), "~/a~b").value(), "/h/a/hb");
    EXPECT_EQ(expandTilde(std::nullopt, "~/a").value(), "~/a");
    EXPECT_EQ(expandTilde(std::string_view("/h"), "/abs").value(), "/abs");
}

TEST(HasGitDir, DirectoriesAndSmallRegularFilesMarkARepository) {
    TempDir tmp;
    ScopedCwd cwd(tmp.path());
    tmp.mkdir("dir/.git");
    tmp.write("small/.git", "gitdir: x\n");
    // The size limit lies between these two files: 4095 bytes still count as a git file, 4096 no
    // longer do.
    tmp.write("limit/.git", std::string(4095, 'x'));
    tmp.write("big/.git", std::string(4096, 'x'));
    tmp.mkdir("fifo");
    // Opening a FIFO for reading waits for a writer, and none comes here, so a regression would
    // show as a hang rather than a failed check.
    ASSERT_EQ(::mkfifo("fifo/.git", 0600), 0);
    tmp.mkdir("none");
    GitFileReads reads;
    EXPECT_TRUE(hasGitDir(reads, "dir"));
    EXPECT_TRUE(hasGitDir(reads, "small"));
    EXPECT_TRUE(hasGitDir(reads, "limit"));
    EXPECT_FALSE(hasGitDir(reads, "big"));
    EXPECT_FALSE(hasGitDir(reads, "fifo"));  // and does not block on it
    EXPECT_FALSE(hasGitDir(reads, "none"));
    EXPECT_FALSE(hasGitDir(reads, ""));
    // A directory path that does not leave room for "/.git" in 512 bytes.
    std::string longPath(507, 'd');
    EXPECT_FALSE(hasGitDir(reads, longPath));
}

// tmp must stay declared before cwd, which is built from its path and is destroyed before it.
class RepoExcludes : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedCwd cwd{tmp.path()};
    IoLayer io;
    IgnoreSet set;

    // Asks for matched as well as ignored, so that the answer has to come from a rule that
    // applied.
    bool ignoredAt(std::string_view key, std::string_view path) {
        IgnoreVerdict verdict;
        matchDirRules(set, key, path, false, 0, verdict, false);
        return verdict.ignored && verdict.matched;
    }
};

TEST_F(RepoExcludes, ReadsInfoExcludeOfAGitDirectory) {
    tmp.write("repo/.git/info/exclude", "*.tmp\n");
    ASSERT_EQ(readRepoExcludes(set, "repo", "repo"), Error::None);
    EXPECT_TRUE(ignoredAt("repo", "repo/a.tmp"));
    ASSERT_EQ(set.dir_rules.at("repo").size(), 1u);
    EXPECT_TRUE(set.dir_rules.at("repo")[0].git_sourced);
}

TEST_F(RepoExcludes, FollowsAWorktreeToTheCommonDirectory) {
    std::string main = tmp.str() + "/r/.git";
    tmp.write("r/.git/info/exclude", "*.wt\n");
    tmp.write("r/.git/worktrees/w/commondir", "../..\n");
    // The blanks and line ending after the path must go before commondir can be found below it.
    // From r/.git/worktrees/w, "../.." then leads to r/.git, whose info/exclude holds the rule.
    tmp.write("w/.git", "gitdir: " + main + "/worktrees/w  \r\n");
    ASSERT_EQ(readRepoExcludes(set, "w", "w"), Error::None);
    EXPECT_TRUE(ignoredAt("w", "w/x.wt"));

    // A commondir that does not begin with '.' is taken as written.
    tmp.write("r/.git/worktrees/v/commondir", main + "\n");
    tmp.write("v/.git", "gitdir: " + main + "/worktrees/v\n");
    ASSERT_EQ(readRepoExcludes(set, "v", "v"), Error::None);
    EXPECT_TRUE(ignoredAt("v", "v/x.wt"));
}

TEST_F(RepoExcludes, GitFilesWithoutCommondirOrGitdirGiveNothing) {
    tmp.write("m/.git/info/exclude", "*.x\n");
    tmp.write("sub/.git", "gitdir: m/.git\n");  // a submodule-like git directory: no commondir
    tmp.write("junk/.git", "not a gitdir line\n");
    // Would be picked up if junk itself were taken for the git directory.
    tmp.write("junk/info/exclude", "*.x\n");
    EXPECT_EQ(readRepoExcludes(set, "sub", "sub"), Error::None);
    EXPECT_EQ(readRepoExcludes(set, "junk", "junk"), Error::None);
    EXPECT_EQ(readRepoExcludes(set, "missing", "missing"), Error::None);
    // Nothing found is no error, and it leaves no empty entry behind either.
    EXPECT_TRUE(set.dir_rules.empty());
}

class GlobalExcludes : public ::testing::Test {
protected:
    TempDir tmp;
    std::string home = tmp.mkdir("home").string();
    std::string xdg = tmp.mkdir("xdg").string();

    // Each call reads afresh: the files change between calls.
    static std::string excludes() {
        GitFileReads reads;
        return readGlobalExcludes(reads).value();
    }
};

TEST_F(GlobalExcludes, GitconfigValueWithTildeUsesHome) {
    ScopedEnv h("HOME", home), x("XDG_CONFIG_HOME", xdg);
    tmp.write("home/.gitconfig", "[core]\n\texcludesfile = ~/.gitignore_global\n");
    tmp.write("home/.gitignore_global", "*.global\n");
    tmp.write("xdg/git/ignore", "*.xdg\n");
    EXPECT_EQ(excludes(), "*.global\n");
}

// An unusable value counts as no value, so the search goes on: first to the default
// xdg/git/ignore, then, once xdg/git/config names a file, to that file instead.
TEST_F(GlobalExcludes, QuotedValueWithASpaceFallsThroughToXdgFiles) {
    ScopedEnv h("HOME", home), x("XDG_CONFIG_HOME", xdg);
    tmp.write("home/.gitconfig", "excludesfile = \"" + home + "/My Files/ignore\"\n");
    tmp.write("home/My Files/ignore", "*.spaced\n");
    tmp.write("xdg/git/ignore", "*.xdg\n");
    EXPECT_EQ(excludes(), "*.xdg\n");
    tmp.write("xdg/git/config", "excludesfile = " + home + "/named\n");
    tmp.write("home/named", "*.named\n");
    EXPECT_EQ(excludes(), "*.named\n");
}

// Unlike an unusable value, a usable one settles the choice even when its file is missing:
// xdg/git/ignore is not tried.
TEST_F(GlobalExcludes, ANamedFileThatCannotBeReadMeansNone) {
    ScopedEnv h("HOME", home), x("XDG_CONFIG_HOME", xdg);
    tmp.write("home/.gitconfig", "excludesfile = " + home + "/missing\n");
    tmp.write("xdg/git/ignore", "*.xdg\n");
    EXPECT_EQ(excludes(), "");
}

TEST_F(GlobalExcludes, WithoutHomeXdgIsUsedAndTildeStays) {
    ScopedEnv h("HOME", std::nullopt), x("XDG_CONFIG_HOME", xdg);
    ScopedCwd cwd(tmp.path());
    tmp.write("xdg/git/config", "excludesfile = ~/tilde\n");
    tmp.write("~/tilde", "*.tilde\n");  // relative to the working directory
    EXPECT_EQ(excludes(), "*.tilde\n");
}

TEST_F(GlobalExcludes, EmptyXdgCountsAsUnsetAndNoHomeMeansNone) {
    {
        // With XDG_CONFIG_HOME empty, the folder used is .config below HOME.
        ScopedEnv h("HOME", home), x("XDG_CONFIG_HOME", "");
        tmp.write("home/.config/git/ignore", "*.dotconfig\n");
        EXPECT_EQ(excludes(), "*.dotconfig\n");
    }
    ScopedEnv h("HOME", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(excludes(), "");
}

}  // namespace
}  // namespace prask
