/*
 * Temporary trees of ignore files are laid out, an IgnoreSet is built from a chosen working
 * directory, and the tests check which paths it ignores. Most cases go through build, which is
 * inside that directory only while buildIgnoreSet runs, and then query the set through ignored
 * with paths as seen from there. The precedence, nested repository and FIFO tests also walk the
 * tree with walkWithChain and walkWithSet and expect the same list from both. Those walks start
 * from the current directory, so the tests enter it again after build has returned.
 */
#include "corpus/ignore_set.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "corpus/ignore_eval.h"
#include "corpus/ignore_fixture.h"
#include "support/temp_dir.h"
#include "system/run_state.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;

// A temporary tree with its own HOME and XDG_CONFIG_HOME, so that the
// developer's git configuration never leaks in.
class IgnoreSetTest : public ::testing::Test {
protected:
    // Declared before home and xdg because their initialisers call tmp.mkdir, and members are
    // initialised in order of declaration.
    TempDir tmp;
    ScopedEnv home{"HOME", tmp.mkdir("home").string()};
    ScopedEnv xdg{"XDG_CONFIG_HOME", tmp.mkdir("xdg").string()};
    IoLayer io;

    // The roots are read as seen from cwd. The previous working directory is back once this
    // returns, so a later step that touches the tree by relative path needs its own ScopedCwd.
    IgnoreSet build(const std::filesystem::path& cwd, IgnoreOptions options = {},
                    std::vector<std::string_view> roots = {"."}) {
        ScopedCwd in(cwd);
        Result<IgnoreSet> set = buildIgnoreSet(io, options, roots);
        EXPECT_TRUE(set.has_value());
        return std::move(*set);
    }
    // The last argument is the final component of path. Without a '/', rfind gives npos and adding
    // 1 wraps to 0, so the whole path is the name; "x/f.root" gives "f.root".
    static bool ignored(const IgnoreSet& set, std::string_view path, bool is_dir = false) {
        return isPathIgnored(set, path, is_dir, path.substr(path.rfind('/') + 1));
    }
};

TEST_F(IgnoreSetTest, ReadsParentFilesRebasedAndGitignoresOnlyInsideTheRepository) {
    tmp.write("outer/.gitignore", "*.outer\n");  // above the repository root: not read
    tmp.write("outer/.ignore", "*.ign\n/repo/a/b/anchored\n");
    tmp.mkdir("outer/repo/.git");
    // Seen from a/b, "/a/b/gen/" loses its leading components and becomes an anchored "gen" for
    // directories. "/elsewhere" can match nothing below a/b, so it leaves no rule.
    tmp.write("outer/repo/.gitignore", "/a/b/gen/\n*.root\n/elsewhere\n");
    tmp.write("outer/repo/a/.gitignore", "/b/lib\n");
    std::filesystem::path cwd = tmp.mkdir("outer/repo/a/b");
    IgnoreSet set = build(cwd);
    EXPECT_TRUE(set.use_gitignore);
    EXPECT_TRUE(ignored(set, "gen", true));
    EXPECT_FALSE(ignored(set, "gen", false));    // directory-only
    EXPECT_FALSE(ignored(set, "x/gen", true));   // anchored at the working directory
    EXPECT_TRUE(ignored(set, "lib"));
    EXPECT_TRUE(ignored(set, "x/f.root"));
    EXPECT_FALSE(ignored(set, "elsewhere"));
    EXPECT_FALSE(ignored(set, "f.outer"));
    EXPECT_TRUE(ignored(set, "deep/f.ign"));
    EXPECT_TRUE(ignored(set, "anchored"));
    // The rebased rules sit at the root level, parent files first, as git rules
    // only where they came from a .gitignore.
    const std::vector<IgnoreRule>& root = set.dir_rules.at("");
    // Two rules come from outer/.ignore, two from the repository's .gitignore ("/elsewhere" is
    // gone) and one from a/.gitignore. A sixth would mean that outer/.gitignore had been read.
    ASSERT_EQ(root.size(), 5u);
    EXPECT_EQ(root[0].pattern, "*.ign");
    EXPECT_FALSE(root[0].git_sourced);
    EXPECT_EQ(root[2].pattern, "gen");
    EXPECT_TRUE(root[2].git_sourced);
    EXPECT_EQ(root[4].pattern, "lib");
}

// The repository's info/exclude holds wherever below the top the walk
// starts: rebased as the top's .gitignore is, before the ancestors' files, so
// that a .gitignore's negation wins over it as in git.
TEST_F(IgnoreSetTest, RepositoryExcludesHoldFromAFolderBelowTheTop) {
    tmp.mkdir("repo/.git/info");
    tmp.write("repo/.git/info/exclude", "ex.c\n/top.c\na/b/anchored.c\n/a/b/gen/\nback.c\n");
    tmp.write("repo/a/.gitignore", "!back.c\n");
    const std::filesystem::path below = tmp.mkdir("repo/a/b");
    for (const std::filesystem::path& cwd : {tmp.path() / "repo", tmp.path() / "repo/a", below}) {
        // The prefix names the same files below a/b from each starting point: a/b/ex.c from the
        // top, b/ex.c from a, and plain ex.c from a/b itself.
        const std::string prefix = cwd == below ? "" : cwd == tmp.path() / "repo" ? "a/b/" : "b/";
        IgnoreSet set = build(cwd);
        EXPECT_TRUE(ignored(set, prefix + "ex.c")) << cwd;
        EXPECT_TRUE(ignored(set, prefix + "deep/ex.c")) << cwd;
        EXPECT_TRUE(ignored(set, prefix + "anchored.c")) << cwd;
        // A pattern with a '/' inside it is tied to the top, so a/b/anchored.c does not reach
        // a/b/deep, while the slashless ex.c holds at any depth.
        EXPECT_FALSE(ignored(set, prefix + "deep/anchored.c")) << cwd;
        EXPECT_FALSE(ignored(set, prefix + "top.c")) << cwd;
        EXPECT_TRUE(ignored(set, prefix + "gen", true)) << cwd;
        // From the top, a/.gitignore lies below the working directory instead of at or above it,
        // so its negation is checked only from a and a/b.
        if (cwd != tmp.path() / "repo") {
            EXPECT_FALSE(ignored(set, prefix + "back.c")) << cwd;
        }
    }
    // Turned off, the file is not read from below either.
    EXPECT_FALSE(ignored(build(below, IgnoreOptions{.skip_repo_excludes = true}), "ex.c"));
}

TEST_F(IgnoreSetTest, RepositorySearchStopsAt63LevelsAndRootsCanTurnGitOn) {
    std::string deep = "r";
    // The string ends up as "r" followed by 63 times "/d", which puts the directory holding .git
    // exactly 63 parents above the last one.
    for (int i = 0; i < 63; ++i) deep += "/d";
    tmp.mkdir("r/.git");
    tmp.write(deep + "/.gitignore", "*.own\n");
    EXPECT_TRUE(build(tmp.path() / deep).use_gitignore);  // 63 levels up
    tmp.mkdir(deep + "/e");
    IgnoreSet tooDeep = build(tmp.path() / deep / "e");  // 64 levels up
    EXPECT_FALSE(tooDeep.use_gitignore);

    // A root holding ".git" turns git rules on, but no parent .gitignore is read.
    tmp.write(deep + "/e/sub/.git", "gitdir: elsewhere\n");
    tmp.write(deep + "/e/.gitignore", "*.own\n");
    // Here .git is a plain file instead of a directory, and the root is spelled with a trailing
    // slash; both must still be recognised.
    IgnoreSet byRoot = build(tmp.path() / deep / "e", {}, {"sub/"});
    EXPECT_TRUE(byRoot.use_gitignore);
    EXPECT_TRUE(ignored(byRoot, "x.own"));
    // The parent's .gitignore holds the same "*.own" pattern, so the match above cannot tell which
    // file it came from. Only the count can: reading the parent as well would give two rules.
    EXPECT_EQ(byRoot.dir_rules.at("").size(), 1u);
}

TEST_F(IgnoreSetTest, GitRulesWithoutARepositoryOnlyWhenAsked) {
    tmp.write("w/.gitignore", "*.log\n");
    tmp.write("w/.ignore", "*.ign\n");
    IgnoreSet plain = build(tmp.path() / "w");
    EXPECT_FALSE(ignored(plain, "a.log"));
    EXPECT_TRUE(ignored(plain, "a.ign"));
    // No .git lies at or above w in the tree, so it is this option alone that brings the
    // .gitignore in.
    IgnoreSet forced = build(tmp.path() / "w", IgnoreOptions{.git_rules_without_repo = true});
    EXPECT_TRUE(ignored(forced, "a.log"));
    IgnoreSet noDot = build(tmp.path() / "w", IgnoreOptions{.skip_dot_ignore_files = true});
    EXPECT_FALSE(ignored(noDot, "a.ign"));
}

TEST_F(IgnoreSetTest, ExtraFilesComeFirstAndUnreadableOnesAreReported) {
    std::vector<std::string> lines;
    // The channel points at the local vector, so it is set before build and reset right after,
    // before lines goes out of scope.
    runState.diagnostics = DiagnosticsChannel{.list = &lines, .mode = DiagnosticsMode::List};
    tmp.write("w/extra", "*.x\n*.y\n");
    tmp.write("w/.ignore", "!keep.x\n");
    // This file is exactly 1048576 bytes and is refused. The next one has 1048573 '#' bytes plus a
    // newline and "z", 1048575 in all, and is read to its end.
    tmp.write("w/big.ignore", std::string(1 << 20, '#'));
    tmp.write("w/under.ignore", std::string((1 << 20) - 3, '#') + "\nz");
    tmp.mkdir("w/dir.ignore");
    IgnoreOptions options{.extra_files = {"a.ignore", "extra", "big.ignore", "under.ignore", "dir.ignore"}};
    IgnoreSet set = build(tmp.path() / "w", options);
    runState.diagnostics = DiagnosticsChannel{};
    // Messages come in the order of extra_files, one for each file that could not be read. The
    // failures do not fail the build, and the readable files between them still add their rules.
    EXPECT_EQ(lines, (std::vector<std::string>{"prask: a.ignore: No such file or directory (os error 2)\n",
                                                "prask: big.ignore: StreamTooLong\n",
                                                "prask: dir.ignore: IsDir\n"}));
    EXPECT_TRUE(ignored(set, "a.x"));
    EXPECT_FALSE(ignored(set, "keep.x"));  // the working directory's files win over extra files
    EXPECT_TRUE(ignored(set, "z"));

    // skip_all_sources reads the extra files and nothing else.
    IgnoreSet only = build(tmp.path() / "w", IgnoreOptions{.extra_files = {"extra"}, .skip_all_sources = true});
    // keep.x is ignored this time because the .ignore holding its negation was not read.
    EXPECT_TRUE(ignored(only, "keep.x"));
    EXPECT_FALSE(only.root_matchers[0].has_value());
}

// A caller may name a pipe, such as a process substitution; it is read normally.
TEST_F(IgnoreSetTest, ExtraFileMayBeAPipe) {
    std::filesystem::path fifo = tmp.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the write has to run on its
    // own thread while build reads. Closing the descriptor then gives the reader its end of file.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "*.piped\n", 8), 8);
        ::close(fd);
    });
    IgnoreSet set = build(tmp.path(), IgnoreOptions{.extra_files = {fifo.string()}});
    writer.join();
    EXPECT_TRUE(ignored(set, "a.piped"));
}

TEST_F(IgnoreSetTest, FoldCaseComparesLettersAndCompilesNothing) {
    tmp.write("w/.ignore", "*.TXT\n");
    IgnoreSet folded = build(tmp.path() / "w", IgnoreOptions{.fold_case = true});
    // With both matchers empty the folded set still ignores notes.txt, so under fold_case the
    // answer does not depend on a compiled matcher.
    EXPECT_FALSE(folded.root_matchers[0].has_value());
    EXPECT_FALSE(folded.root_matchers[1].has_value());
    EXPECT_TRUE(ignored(folded, "notes.txt"));
    IgnoreSet exact = build(tmp.path() / "w");
    EXPECT_TRUE(exact.root_matchers[0].has_value());
    EXPECT_FALSE(ignored(exact, "notes.txt"));
}

TEST_F(IgnoreSetTest, RootAncestorsAreLoadedButNotTheRoots) {
    tmp.write("w/a/.ignore", "*.a\n");
    tmp.write("w/a/b/.ignore", "*.b\n");
    tmp.write("w/a/b/c/.ignore", "*.c\n");
    // The leading "./" and the trailing slash do not reach the keys of loaded_dirs, which read "a"
    // and "a/b".
    IgnoreSet set = build(tmp.path() / "w", {}, {"./a/b/c/"});
    EXPECT_TRUE(set.loaded_dirs.contains(std::string_view("a")));
    EXPECT_TRUE(set.loaded_dirs.contains(std::string_view("a/b")));
    EXPECT_FALSE(set.loaded_dirs.contains(std::string_view("a/b/c")));
    EXPECT_TRUE(ignored(set, "a/b/c/x.a"));
    EXPECT_TRUE(ignored(set, "a/b/c/x.b"));

    {
        // This calls buildIgnoreSet directly with owned strings, which the build helper does not
        // accept, so it must enter the directory itself.
        ScopedCwd in(tmp.path() / "w");
        std::vector<std::string> owned = {"a/b/c"};  // roots as a verb settles them
        Result<IgnoreSet> fromOwned = buildIgnoreSet(io, {}, owned);
        ASSERT_TRUE(fromOwned.has_value());
        EXPECT_TRUE(fromOwned->loaded_dirs.contains(std::string_view("a/b")));
    }

    std::string absolute = std::filesystem::canonical(tmp.path() / "w").string() + "/a/b/c";
    IgnoreSet byAbsolute = build(tmp.path() / "w", {}, {absolute});
    // Cutting 4 characters removes "/b/c" and leaves the absolute path of a. An absolute root thus
    // has its ancestors recorded under absolute names, not relative ones.
    EXPECT_TRUE(byAbsolute.loaded_dirs.contains(absolute.substr(0, absolute.size() - 4)));
    EXPECT_TRUE(ignored(byAbsolute, absolute + "/x.b"));
}

// The levels collected once for a directory answer for each of its entries
// as the per-path walk over the ancestor levels does.
TEST_F(IgnoreSetTest, RuleLevelsOfADirectoryAnswerAsTheAncestorLevels) {
    tmp.mkdir("w/.git");
    tmp.write("w/.gitignore", "*.log\n!keep.log\n");
    tmp.write("w/a/.ignore", "*.a\n!keep.*\n");
    tmp.mkdir("w/a/b/.git");
    tmp.write("w/a/b/.gitignore", "*.b\nx.log\n");
    tmp.write("w/a/b/.rgignore", "!x.a\nsub/\n");
    // The root lies four levels down so that the ignore files of a and a/b are loaded as its
    // ancestors. The .git in a/b makes it a nested repository, so the directories below fall on
    // both sides of a repository border.
    IgnoreSet set = build(tmp.path() / "w", {}, {"./a/b/c/d"});
    ASSERT_TRUE(set.dir_rules.contains(std::string_view("a/b")));
    std::vector<RuleLevel> levels;
    for (std::string_view dir : {"", ".", "a", "./a", "a/b", "a/b/c", "./a/b/c/d"}) {
        // Both "" and "." stand for the top and give an empty prefix; other directories keep their
        // spelling, "./" included, and gain a '/'.
        std::string prefix = dir.empty() || dir == "." ? std::string() : std::string(dir) + "/";
        RepoBase repo = findRepoBase(set, prefix);
        // One vector serves all the directories, so levels left over from the previous one could
        // show up as a differing verdict.
        collectRuleLevels(set, prefix, repo, levels);
        for (std::string_view name : {"x.log", "keep.log", "x.a", "keep.a", "x.b", "sub", "plain"}) {
            std::string path = prefix + std::string(name);
            RepoBase own = findRepoBase(set, path);
            EXPECT_EQ(own.prefix, repo.prefix) << path;
            EXPECT_EQ(own.found, repo.found) << path;
            for (bool is_dir : {false, true}) {
                // With 3, rules at the root level need at least three slashes in the path: they
                // are passed over for a/x.log but can apply to a/b/c/x.log.
                for (uint64_t min_slashes : {0, 3}) {
                    IgnoreVerdict each = matchAncestorRules(set, path, is_dir, min_slashes, own);
                    IgnoreVerdict once = matchRuleLevels(set, levels, path, is_dir, min_slashes);
                    EXPECT_EQ(once.ignored, each.ignored) << path << " dir " << is_dir << " min " << min_slashes;
                    EXPECT_EQ(once.matched, each.matched) << path << " dir " << is_dir << " min " << min_slashes;
                }
            }
        }
    }
}

TEST_F(IgnoreSetTest, NestedRepositoryStopsOuterGitRulesButNotDotIgnores) {
    tmp.mkdir("w/.git/info");
    tmp.write("w/.git/info/exclude", "*.excl\n");
    tmp.write("w/.gitignore", "*.log\n");
    tmp.write("w/.ignore", "*.ign\n");
    tmp.mkdir("w/nested/.git");
    for (std::string_view name : {"a.log", "a.excl", "a.ign", "a.c", "nested/a.log", "nested/a.excl", "nested/a.ign",
                                  "nested/a.c"}) {
        tmp.write("w/" + std::string(name), "x");
    }
    // Both git sources, the .gitignore and info/exclude, lose their hold inside nested, so its
    // .log and .excl files are listed. The .ignore rule carries on, and a.ign is missing from both
    // directories.
    std::vector<std::string> expected = {"a.c", "nested/a.c", "nested/a.excl", "nested/a.log"};
    IgnoreSet set = build(tmp.path() / "w");
    ScopedCwd in(tmp.path() / "w");
    EXPECT_EQ(test::walkWithChain(set), expected);
    EXPECT_EQ(test::walkWithSet(set), expected);
}

// One tree for the precedence rules, walked both ways.
TEST_F(IgnoreSetTest, LastRuleWinsAndIgnoredDirectoriesArePruned) {
    tmp.mkdir("w/.git");
    // "build/" is for directories only: build/x.c is pruned with its directory while the file
    // src/build stays listed.
    tmp.write("w/.gitignore", "*.log\nbuild/\nout\n.env2\n");
    tmp.write("w/.ignore", "!keep.log\n!.env\n");
    // "own" holds only below src, so src/own/z.c is dropped and own/z.c is kept. The negation here
    // wins over "*.log" from the level above.
    tmp.write("w/src/.gitignore", "!again.log\nown\n");
    tmp.write("w/out/.gitignore", "!*\n");  // never read: out is ignored
    for (std::string_view name : {"a.log", "keep.log", "src/again.log", "src/b.log", "build/x.c", "src/build",
                                  "out/y.c", ".env", ".env2", ".hidden", "own/z.c", "src/own/z.c", ".dir/x"}) {
        tmp.write("w/" + std::string(name), "x");
    }
    // Hidden names are dropped unless re-included.
    std::vector<std::string> expected = {".env", "keep.log", "own/z.c", "src/again.log", "src/build"};
    // Showing hidden names does not lift the rules: .env2 is still missing because .gitignore
    // names it.
    std::vector<std::string> withHidden = {".dir/x",   ".env",    ".gitignore",     ".hidden",       ".ignore",
                                           "keep.log", "own/z.c", "src/.gitignore", "src/again.log", "src/build"};
    IgnoreSet set = build(tmp.path() / "w");
    IgnoreSet showing = build(tmp.path() / "w", IgnoreOptions{.show_hidden = true});
    ScopedCwd in(tmp.path() / "w");
    EXPECT_EQ(test::walkWithChain(set), expected);
    EXPECT_EQ(test::walkWithSet(set), expected);
    EXPECT_EQ(test::walkWithChain(showing), withHidden);
    EXPECT_EQ(test::walkWithSet(showing), withHidden);
}

// Ignore files are found in the tree; one that is a FIFO must not block.
TEST_F(IgnoreSetTest, FifoNamedGitignoreDoesNotHangTheWalk) {
    tmp.mkdir("w/.git");
    tmp.mkdir("w/sub");
    tmp.write("w/sub/a.c", "x");
    tmp.write("w/b.c", "x");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // blocking open would hang the test. A pipe named in extra_files is read; those met in the
    // tree or in .git/info are not.
    ASSERT_EQ(::mkfifo((tmp.path() / "w/.gitignore").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((tmp.path() / "w/sub/.gitignore").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((tmp.path() / "w/sub/.ignore").c_str(), 0600), 0);
    tmp.mkdir("w/.git/info");
    ASSERT_EQ(::mkfifo((tmp.path() / "w/.git/info/exclude").c_str(), 0600), 0);
    IgnoreSet set = build(tmp.path() / "w");
    ScopedCwd in(tmp.path() / "w");
    EXPECT_EQ(test::walkWithSet(set), (std::vector<std::string>{"b.c", "sub/a.c"}));
    EXPECT_EQ(test::walkWithChain(set), (std::vector<std::string>{"b.c", "sub/a.c"}));
    // The loader notes only regular files, but a node asked to read a FIFO passes it over too.
    Result<DirMatcherRef> node = loadDirMatcher(set, nullptr, "sub", "sub", NotedIgnoreFiles{true, true, false, false});
    ASSERT_TRUE(node.has_value());
    // With no parent node and no rules read, the result is a success that holds null, not an
    // error.
    EXPECT_EQ(*node, nullptr);
}

}  // namespace
}  // namespace prask
