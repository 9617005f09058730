// The store's root walk, through the probe's "store walk" face: how roots
// and entries are named, roots that reach a directory more than once, file
// and special roots, the ignore sources and skip lists (against the corpus
// walk), the ignored list, and unreadable directories.
#include "store/walks/store_root_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

namespace fs = std::filesystem;
using test::ProgramOptions;
using test::ProgramResult;
using test::runProbe;
using test::runProgram;
using test::ScopedCwd;
using test::TempDir;
using Lines = std::vector<std::string>;

// What one probe run printed, each list sorted (listing order is the file
// system's).
struct Walked {
    Lines files;
    Lines ignored;  // "rule PATH" or "hidden PATH"
    bool incomplete = false;
    Lines diagnostics;
    int status = -1;
};

Lines sortedLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

Walked parseWalk(const ProgramResult& r) {
    Walked walked;
    for (const std::string& line : sortedLines(r.out)) {
        if (line == "incomplete") {
            walked.incomplete = true;
        } else if (line.starts_with("ignored ")) {
            walked.ignored.push_back(line.substr(8));
        } else {
            walked.files.push_back(line);
        }
    }
    walked.diagnostics = sortedLines(r.err);
    walked.status = r.status;
    return walked;
}

Walked storeWalk(const std::string& cwd, Lines args, Lines env = {}) {
    args.insert(args.begin(), {"store", "walk"});
    return parseWalk(runProbe(args, {.env = std::move(env), .cwd = cwd}));
}

// The probe run as an unprivileged user: the suite runs as root, which reads
// any directory.
Walked storeWalkAsNobody(const std::string& cwd, const Lines& args) {
    Lines all{"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_PROBE, "store", "walk"};
    all.insert(all.end(), args.begin(), args.end());
    return parseWalk(runProgram("/usr/bin/setpriv", all, {.cwd = cwd}));
}

Lines corpusWalk(const std::string& cwd, Lines args, Lines env = {}, const std::string& err = "") {
    args.insert(args.begin(), {"corpus", "walk"});
    ProgramResult r = runProbe(args, {.env = std::move(env), .cwd = cwd});
    EXPECT_EQ(r.err, err);
    return sortedLines(r.out);
}

// A tree of the real path (the walk compares roots with the working
// directory's real path).
struct Tree {
    TempDir dir;
    std::string root = fs::canonical(dir.path()).string();
    void write(const std::string& path, const std::string& text = "x\n") const { dir.write(path, text); }
};

TEST(StoreRootWalk, RootFormsNameEntries) {
    Tree tree;
    tree.write("top.c");
    tree.write("src/a.c");
    tree.write("src/lib/b.c");
    Tree outside;
    outside.write("o/x.c");
    const Lines bare{"src/a.c", "src/lib/b.c", "top.c"};
    const Lines dotted{"./src/a.c", "./src/lib/b.c", "./top.c"};
    const Lines src{"src/a.c", "src/lib/b.c"};
    const struct {
        Lines roots;
        Lines files;
    } cases[] = {
        {{}, bare},
        {{"."}, dotted},
        {{"./"}, dotted},
        {{"src"}, src},
        {{"src/"}, src},
        {{"src//"}, src},
        {{"./src"}, {"./src/a.c", "./src/lib/b.c"}},
        {{"src/lib"}, {"src/lib/b.c"}},
        // Inside the working directory an absolute root is named as the
        // relative one, so every walk of the store keys its files alike.
        {{tree.root}, bare},
        {{tree.root + "/"}, bare},
        {{tree.root + "/src"}, src},
        {{tree.root + "//src/"}, src},
        {{outside.root + "/o/"}, {outside.root + "/o/x.c"}},
    };
    for (const auto& c : cases) {
        const Walked walked = storeWalk(tree.root, c.roots);
        EXPECT_EQ(walked.files, c.files) << ::testing::PrintToString(c.roots);
        EXPECT_EQ(walked.diagnostics, Lines{});
        EXPECT_FALSE(walked.incomplete);
        EXPECT_EQ(walked.status, 0);
    }
}

TEST(StoreRootWalk, ADirectoryOrFileReachedTwiceIsListedOnceUnderTheFirstName) {
    Tree tree;
    tree.write("top.c");
    tree.write("src/a.c");
    tree.write("src/lib/b.c");
    fs::create_directory_symlink("src", tree.dir.path() / "link");
    const Lines src{"src/a.c", "src/lib/b.c"};
    const struct {
        Lines roots;
        Lines files;
    } cases[] = {
        {{"src", "src"}, src},
        {{"src", "src/lib"}, src},
        {{"src/lib", "src"}, src},
        {{"src", "./src/"}, src},
        {{tree.root + "/src", "src"}, src},
        {{".", "src"}, {"./src/a.c", "./src/lib/b.c", "./top.c"}},
        {{"src", "."}, {"./top.c", "src/a.c", "src/lib/b.c"}},
        {{"link", "src"}, {"link/a.c", "link/lib/b.c"}},
        {{"src/a.c", "src"}, src},
        {{"src", "src/a.c"}, src},
        {{"./src/lib/b.c", "src"}, {"./src/lib/b.c", "src/a.c"}},
        {{"top.c", "./top.c", tree.root + "/top.c"}, {"top.c"}},
        {{"link/a.c", "src"}, {"link/a.c", "src/lib/b.c"}},
    };
    for (const auto& c : cases) {
        const Walked walked = storeWalk(tree.root, c.roots);
        EXPECT_EQ(walked.files, c.files) << ::testing::PrintToString(c.roots);
        EXPECT_EQ(walked.diagnostics, Lines{});
    }
    // Hard links are different entries, so different files.
    fs::create_hard_link(tree.dir.path() / "src/a.c", tree.dir.path() / "src/hard.c");
    EXPECT_EQ(storeWalk(tree.root, {"src", "src/hard.c"}).files, (Lines{"src/a.c", "src/hard.c", "src/lib/b.c"}));
}

TEST(StoreRootWalk, OnlyRegularFilesAreListed) {
    Tree tree;
    tree.write(".git/HEAD", "ref: refs/heads/main\n");
    tree.write("dir/a.c");
    tree.write(".env");
    tree.write(".gitignore", "*.log\n");
    tree.write("x.log");
    ASSERT_EQ(::mkfifo((tree.root + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((tree.root + "/dir/fifo").c_str(), 0644), 0);
    fs::create_symlink("a.c", tree.dir.path() / "dir/filelink");
    fs::create_symlink("fifo", tree.dir.path() / "fifolink");
    // A FIFO root would block an open for reading until a writer came.
    for (const Lines& roots : {Lines{"fifo"}, Lines{"fifolink"}, Lines{"/dev/zero"}, Lines{"/dev/null"}}) {
        const Walked walked = storeWalk(tree.root, roots);
        EXPECT_EQ(walked.files, Lines{}) << roots[0];
        EXPECT_EQ(walked.diagnostics, Lines{});
        EXPECT_FALSE(walked.incomplete);
    }
    EXPECT_EQ(storeWalk(tree.root, {"dir"}).files, Lines{"dir/a.c"});
    // A file root is listed whatever the ignore rules say of it; the same file
    // met in a walked directory is not.
    EXPECT_EQ(storeWalk(tree.root, {".env", "x.log", "dir/filelink"}).files,
              (Lines{".env", "dir/filelink", "x.log"}));
    EXPECT_EQ(storeWalk(tree.root, {}).files, Lines{"dir/a.c"});
}

TEST(StoreRootWalk, RootsThatCannotBeOpenedAreNamedAndTheOthersWalked) {
    Tree tree;
    tree.write("a.c");
    tree.write("src/b.c");
    const Walked walked = storeWalk(tree.root, {"missing", "src", "a.c/x", ""});
    EXPECT_EQ(walked.files, Lines{"src/b.c"});
    EXPECT_EQ(walked.diagnostics, (Lines{"prask: : No such file or directory (os error 2)",
                                         "prask: a.c/x: Not a directory (os error 20)",
                                         "prask: missing: No such file or directory (os error 2)"}));
    EXPECT_TRUE(walked.incomplete);
    EXPECT_EQ(walked.status, 0);
}

// A tree exercising every ignore source and the skipped names.
void writeRuleTree(const Tree& tree) {
    tree.write(".git/HEAD", "ref: refs/heads/main\n");
    tree.write(".gitignore", "*.log\n/build.txt\ngen/\n!keep.log\n");
    tree.write("build.txt");
    tree.write("a.log");
    tree.write("keep.log");
    tree.write("top.c");
    tree.write(".env");
    tree.write(".hiddendir/h.c");
    tree.write("src/build.txt");
    tree.write("src/a.c");
    tree.write("src/gen/g.c");
    tree.write("src/gen/.gitignore", "!g.c\n");
    tree.write("src/.ignore", "*.tmp\n");
    tree.write("src/t.tmp");
    tree.write("src/sub/.rgignore", "!u.tmp\n");
    tree.write("src/sub/u.tmp");
    tree.write("src/sub/v.tmp");
    tree.write("src/node_modules/m.js");
    tree.write("src/target/t.rs");
    tree.write("src/vendored/v.c");
    tree.write("src/vendored.c");
    // A nested repository: the outer git rules stop at it, its own apply.
    tree.write("third/nested/.git/HEAD", "ref: refs/heads/main\n");
    tree.write("third/nested/.gitignore", "*.c\n");
    tree.write("third/nested/n.c");
    tree.write("third/nested/n.h");
    tree.write("third/nested/x.log");
    tree.write("docs/.gitignore", "*.md\n!readme.md\n");
    tree.write("docs/readme.md");
    tree.write("docs/other.md");
}

TEST(StoreRootWalk, IgnoreSourcesAndSkippedNamesAsTheCorpusWalkHasThem) {
    Tree tree;
    writeRuleTree(tree);
    const Lines all{"docs/readme.md",   "keep.log",          "src/a.c",
                    "src/build.txt",    "src/sub/u.tmp",     "src/vendored.c",
                    "src/vendored/v.c", "third/nested/n.h",  "third/nested/x.log",
                    "top.c"};
    EXPECT_EQ(storeWalk(tree.root, {}).files, all);
    for (const Lines& roots : {Lines{}, Lines{"src"}, Lines{"./src"}, Lines{"docs/", "third"}, Lines{"src/sub"},
                               Lines{"third/nested"}}) {
        EXPECT_EQ(storeWalk(tree.root, roots).files, corpusWalk(tree.root, roots)) << ::testing::PrintToString(roots);
    }
    // The root "gen/" leaves out holds only what git tracks there: nothing.
    EXPECT_EQ(storeWalk(tree.root, {"src/gen"}).files, Lines{});
    EXPECT_EQ(corpusWalk(tree.root, {"src/gen"}, {},
                         "prask: note: git's ignore rules leave out the root src/gen; only the files git tracks there "
                         "are read\n"),
              Lines{});
    const Lines skipEnv{"ZODE_SKIP=sub,vendored"};
    EXPECT_EQ(storeWalk(tree.root, {"src"}, skipEnv).files, corpusWalk(tree.root, {"src"}, skipEnv));
    EXPECT_EQ(storeWalk(tree.root, {"src"}, skipEnv).files, (Lines{"src/a.c", "src/build.txt", "src/vendored.c"}));
    // The same verdicts whatever the root's spelling: "." and an absolute
    // root only change the names.
    Lines dotted;
    for (const std::string& file : all) dotted.push_back("./" + file);
    EXPECT_EQ(storeWalk(tree.root, {"."}).files, dotted);
    EXPECT_EQ(storeWalk(tree.root, {tree.root}).files, all);
    EXPECT_EQ(storeWalk(tree.root, {tree.root + "/src"}).files, storeWalk(tree.root, {"src"}).files);
}

TEST(StoreRootWalk, IgnoredListSaysWhetherARuleOrTheNameLeftAFileOut) {
    Tree tree;
    writeRuleTree(tree);
    tree.write("src/.secret.log");
    // Files under skipped names, ignored directories and hidden directories
    // were never met, so they are not listed.
    EXPECT_EQ(storeWalk(tree.root, {"--ignored"}).ignored,
              (Lines{"hidden .env", "hidden .gitignore", "hidden docs/.gitignore", "hidden src/.ignore",
                     "hidden src/sub/.rgignore", "hidden third/nested/.gitignore", "rule a.log", "rule build.txt",
                     "rule docs/other.md", "rule src/.secret.log", "rule src/sub/v.tmp", "rule src/t.tmp",
                     "rule third/nested/n.c"}));
    EXPECT_EQ(storeWalk(tree.root, {"--ignored", "."}).ignored.front(), "hidden ./.env");
    EXPECT_EQ(storeWalk(tree.root, {"--ignored", "src/sub"}).ignored,
              (Lines{"hidden src/sub/.rgignore", "rule src/sub/v.tmp"}));
}

TEST(StoreRootWalk, UnreadableDirectoriesAreNamedAndMakeTheWalkIncomplete) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    Tree tree;
    tree.write("a.c");
    tree.write("locked/hidden.c");
    tree.write("unlisted/sub/x.c");
    tree.write("unlisted/y.c");
    tree.write("open/z.c");
    fs::permissions(tree.dir.path(), fs::perms(0755));
    fs::permissions(tree.dir.path() / "locked", fs::perms::none);
    fs::permissions(tree.dir.path() / "unlisted", fs::perms(0644));  // listable, not searchable

    const Walked walked = storeWalkAsNobody(tree.root, {});
    EXPECT_EQ(walked.files, (Lines{"a.c", "open/z.c", "unlisted/y.c"}));
    EXPECT_EQ(walked.diagnostics, (Lines{"prask: locked: Permission denied (os error 13)",
                                         "prask: unlisted/sub: Permission denied (os error 13)"}));
    EXPECT_TRUE(walked.incomplete);
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(storeWalkAsNobody(tree.root, {"."}).diagnostics,
              (Lines{"prask: ./locked: Permission denied (os error 13)",
                     "prask: ./unlisted/sub: Permission denied (os error 13)"}));
    const Walked root = storeWalkAsNobody(tree.root, {"locked", "open"});
    EXPECT_EQ(root.files, Lines{"open/z.c"});
    EXPECT_EQ(root.diagnostics, Lines{"prask: locked: Permission denied (os error 13)"});
    EXPECT_TRUE(root.incomplete);
    const Walked complete = storeWalkAsNobody(tree.root, {"open"});
    EXPECT_EQ(complete.files, Lines{"open/z.c"});
    EXPECT_FALSE(complete.incomplete);
    // With no root the working directory is walked, named "." when it fails.
    fs::permissions(tree.dir.path() / "open", fs::perms(0711));  // searchable, not listable
    const Walked cwd = storeWalkAsNobody(tree.root + "/open", {});
    EXPECT_EQ(cwd.files, Lines{});
    EXPECT_EQ(cwd.diagnostics, Lines{"prask: .: Permission denied (os error 13)"});
    EXPECT_TRUE(cwd.incomplete);
    fs::permissions(tree.dir.path() / "locked", fs::perms(0755));
    fs::permissions(tree.dir.path() / "unlisted", fs::perms(0755));
}

TEST(StoreRootWalk, DepthIsNotBoundedByTheLimitOnOpenFiles) {
    Tree tree;
    std::string deep = "d";
    for (int level = 0; level < 300; ++level) deep += "/d";
    tree.write(deep + "/f.c");
    tree.write("d/top.c");
    ProgramResult r = test::runShell("ulimit -n 64 && exec \"$PROBE\" store walk d", {.cwd = tree.root});
    EXPECT_EQ(sortedLines(r.out), (Lines{deep + "/f.c", "d/top.c"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(StoreRootNames, PathsRelativeToTheWorkingDirectory) {
    const struct {
        std::string_view path, dir, relative;
    } cases[] = {
        {"/w/src", "/w", "src"},      {"/w", "/w", ""},          {"/w/", "/w", ""},
        {"/wx/src", "/w", "/wx/src"}, {"/v/src", "/w", "/v/src"}, {"src", "/w", "src"},
        {"./src", "/w", "./src"},     {"/", "/w", "/"},          {"/w/a/b", "/w/a", "b"},
        {"/", "/", ""},               {"/etc", "/", "etc"},      {"/w/src", "", "/w/src"},
        {"/w//src", "/w", "src"},     {"//etc", "/", "etc"},     {"/w", "/w/a", "/w"},
    };
    for (const auto& c : cases) EXPECT_EQ(pathRelativeTo(c.path, c.dir), c.relative) << c.path << " in " << c.dir;

    Tree tree;
    tree.write("src/a.c");
    ScopedCwd cwd(tree.dir.path());
    EXPECT_EQ(relativeToWorkingDir(tree.root + "/src"), "src");
    EXPECT_EQ(relativeToWorkingDir(tree.root), "");
    EXPECT_EQ(relativeToWorkingDir("src"), "src");
    EXPECT_EQ(relativeToWorkingDir(tree.root + "x/src"), tree.root + "x/src");
}

TEST(StoreRootNames, PrefixesAndEntryPaths) {
    const std::pair<std::string_view, std::string_view> prefixes[] = {
        {".", "."}, {"./", "."}, {"src", "src"}, {"src//", "src"}, {"./src/", "./src"}, {"/", "/"}, {"///", "/"},
        {"/abs/x/", "/abs/x"}, {"", ""},
    };
    for (const auto& [root, prefix] : prefixes) EXPECT_EQ(storeMatchPrefix(root), prefix) << root;
    const std::tuple<std::string_view, std::string_view, std::string_view> entries[] = {
        {"", "a/b.c", "a/b.c"}, {".", "a.c", "./a.c"}, {"src", "a/b.c", "src/a/b.c"}, {"/", "etc/x", "/etc/x"},
        {"./src", "a.c", "./src/a.c"},
    };
    for (const auto& [prefix, below, path] : entries) EXPECT_EQ(storeEntryPath(prefix, below), path);
}

// The library face calls the walk in process, with no front end around it.
TEST(StoreRootWalk, InProcessWalkAndItsIgnoredList) {
    Tree tree;
    tree.write("src/a.c");
    tree.write("src/.hidden");
    ScopedCwd cwd(tree.dir.path());
    std::vector<IgnoredPath> ignored{{"stale", true}};
    const std::string roots[] = {"src", tree.root + "/src/a.c"};
    std::expected<StoreWalk, Error> walk = walkStoreRoots(roots, &ignored);
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->files, Lines{"src/a.c"});
    EXPECT_FALSE(walk->incomplete);
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0].path, "src/.hidden");
    EXPECT_FALSE(ignored[0].by_rule);
    walk = walkStoreRoots({}, nullptr);
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->files, Lines{"src/a.c"});
}

}  // namespace
}  // namespace prask::store
