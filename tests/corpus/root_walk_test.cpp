// The sequential walk, through the probe's "walk" face: paths spelled from
// the root as given, skipped and ignored directories, links, and errors.
#include "corpus/root_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;
using test::runProbe;
using test::TempDir;

// The walk's files, sorted (the listing order is the file system's).
std::vector<std::string> walk(const TempDir& tree, std::vector<std::string> roots, std::vector<std::string> env = {}) {
    // The caller's root list becomes the probe's argument list, with the two face words put in
    // front and the roots kept in the order given.
    roots.insert(roots.begin(), {"corpus", "walk"});
    ProgramResult r = runProbe(roots, {.env = std::move(env), .cwd = tree.str()});
    // EXPECT and not ASSERT, since gtest's fatal assertions need a function returning void. Runs
    // meant to fail or to print a note call runProbe directly.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> files;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) files.push_back(line);
    // Byte order, so expected lists must be written that way: "a/Node_modules" comes before
    // "a/node_modules.c", and "b/tmp.c" before "b/tmp/x.c" because '.' sorts below '/'. Duplicates
    // stay.
    std::sort(files.begin(), files.end());
    return files;
}

using Files = std::vector<std::string>;

TEST(RootWalk, PathsAreSpelledFromTheRootAsGiven) {
    TempDir tree;
    tree.write("src/a.c", "a");
    tree.write("src/lib/b.c", "b");
    // The current directory adds no prefix in any of its spellings (".", "./", ""), while "./src"
    // keeps its leading "./". Only trailing slashes are dropped.
    EXPECT_EQ(walk(tree, {"."}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {"src"}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {"./src"}), (Files{"./src/a.c", "./src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {"src/"}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {"src//"}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {"./"}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {""}), (Files{"src/a.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {tree.str() + "/src/lib/"}), (Files{tree.str() + "/src/lib/b.c"}));
    // The walk itself removes no duplicates: a root named twice is listed twice.
    EXPECT_EQ(walk(tree, {"src/lib", "src/lib"}), (Files{"src/lib/b.c", "src/lib/b.c"}));
    EXPECT_EQ(walk(tree, {tree.str() + "/src/lib"}), (Files{tree.str() + "/src/lib/b.c"}));
    // An empty folder is a success with no output, unlike a missing root, which ends with status
    // 2.
    tree.mkdir("empty");
    EXPECT_EQ(walk(tree, {"empty"}), Files{});
}

TEST(RootWalk, SkippedNamesApplyToDirectoriesOnly) {
    TempDir tree;
    for (const char* dir : {"node_modules", ".git", "out", "target", "build", "zig-out", ".pytest_cache"}) {
        tree.write(std::string("a/") + dir + "/x.c", "x");
    }
    // Near misses of skipped names: another case, a longer name starting with "out", and a suffix.
    // All three are listed, so a name must match whole and with its case.
    tree.write("a/Node_modules/kept.c", "k");
    tree.write("a/output/kept.c", "k");
    tree.write("a/node_modules.c/kept.c", "k");
    tree.write("b/node_modules", "a file of that name is listed");
    tree.write("b/gen/x.c", "x");
    tree.write("b/tmp/x.c", "x");
    tree.write("b/tmp.c", "x");
    EXPECT_EQ(walk(tree, {"."}), (Files{"a/Node_modules/kept.c", "a/node_modules.c/kept.c", "a/output/kept.c",
                                        "b/gen/x.c", "b/node_modules", "b/tmp.c", "b/tmp/x.c"}));
    // The value splits at commas and colons into "gen", "tmp.c" and "tmp". The folders gen and tmp
    // go, but b/tmp.c stays because it is a file.
    EXPECT_EQ(walk(tree, {"b"}, {"ZODE_SKIP=gen,tmp.c:tmp"}), (Files{"b/node_modules", "b/tmp.c"}));
}

TEST(RootWalk, LinksBelowTheRootAreNeverFollowed) {
    TempDir tree;
    tree.write("real/a.c", "a");
    tree.write("real/sub/b.c", "b");
    // A link's relative target counts from the link's own folder, so this one points to real/sub.
    // Following it would add real/dirlink/b.c to the listing.
    std::filesystem::create_directory_symlink("sub", tree.path() / "real/dirlink");
    std::filesystem::create_symlink("a.c", tree.path() / "real/filelink");
    std::filesystem::create_symlink("missing", tree.path() / "real/dangling");
    std::filesystem::create_directory_symlink("real", tree.path() / "rootlink");
    EXPECT_EQ(walk(tree, {"real"}), (Files{"real/a.c", "real/sub/b.c"}));
    // A root that is itself a link is opened, and its files are spelled with the link's name, not
    // the target's.
    EXPECT_EQ(walk(tree, {"rootlink"}), (Files{"rootlink/a.c", "rootlink/sub/b.c"}));
}

TEST(RootWalk, IgnoreRulesHiddenNamesAndIgnoredDirectories) {
    TempDir tree;
    tree.mkdir(".git");
    // One rule of each kind: "*.log" drops a.log, "gen/" drops a whole directory, and "!.env"
    // brings back a file that its leading dot would hide. No rule names .hidden or .hiddendir, so
    // both stay out.
    tree.write(".gitignore", "*.log\ngen/\n!.env\n");
    tree.write("a.log", "x");
    tree.write("a.c", "x");
    tree.write(".env", "kept by a rule");
    tree.write(".hidden", "x");
    tree.write(".hiddendir/x.c", "x");
    // An ignored directory is not entered, so no deeper rule brings files back.
    tree.write("src/gen/keep.c", "x");
    tree.write("src/gen/.gitignore", "!keep.c\n");
    // The later rule wins: "*.c" drops main.c and other.c, then "!main.c" restores the first.
    // notes.txt matches neither.
    tree.write("src/sub/.ignore", "*.c\n!main.c\n");
    tree.write("src/sub/main.c", "x");
    tree.write("src/sub/other.c", "x");
    tree.write("src/sub/notes.txt", "x");
    EXPECT_EQ(walk(tree, {"."}), (Files{".env", "a.c", "src/sub/main.c", "src/sub/notes.txt"}));
    // Starting below the top changes nothing: the .gitignore in the parent folder still keeps
    // src/gen out, so its own "!keep.c" has no effect.
    EXPECT_EQ(walk(tree, {"src"}), (Files{"src/sub/main.c", "src/sub/notes.txt"}));
}

TEST(RootWalk, ErrorsAndUnopenableRoots) {
    TempDir tree;
    tree.write("a.c", "x");
    ProgramResult missing = runProbe({"corpus", "walk", "missing"}, {.cwd = tree.str()});
    EXPECT_EQ(missing.err, "prask: FileNotFound\n");
    EXPECT_EQ(missing.status, 2);
    // A regular file given as a root is an error, not a listing of one file.
    ProgramResult notDir = runProbe({"corpus", "walk", "a.c"}, {.cwd = tree.str()});
    EXPECT_EQ(notDir.err, "prask: NotDir\n");
}

TEST(RootWalkPath, EveryWalkSpellsRootsAlike) {
    // Pairs of a root and its expected spelling. "///" shrinks to "/" and not to "", which would
    // mean the current directory.
    const std::pair<std::string_view, std::string_view> roots[] = {
        {".", ""}, {"./", ""}, {"", ""}, {"src", "src"}, {"src//", "src"}, {"./src", "./src"}, {"/", "/"},
        {"///", "/"}, {"/abs/x/", "/abs/x"},
    };
    for (const auto& [root, spelled] : roots) EXPECT_EQ(walkRootPath(root), spelled) << root;
    // Parent, name, joined path. The slash between them is left out when the parent is empty or is
    // "/", so "/" and "etc" give "/etc" and not "//etc".
    const std::tuple<std::string_view, std::string_view, std::string_view> children[] = {
        {"", "a.c", "a.c"}, {"/", "etc", "/etc"}, {"src", "a.c", "src/a.c"}, {"./src", "a", "./src/a"},
    };
    for (const auto& [parent, name, path] : children) {
        // The old content must be gone afterwards: despite its name the function replaces the
        // string, so one buffer can serve many paths.
        std::string out = "stale";
        appendWalkPath(out, parent, name);
        EXPECT_EQ(out, path);
    }
}

TEST(RootWalk, BrokenCharterEndsTheRunAtTheFirstSubdirectory) {
    TempDir tree;
    tree.mkdir(".git");
    // The list is never closed, so reading this charter fails.
    tree.write(".divazuz.avur", "skip = [\"a\"");
    tree.write("flat/a.c", "x");
    // No subdirectory: the skip list is never asked, the charter never read.
    ProgramResult flat = runProbe({"corpus", "walk", "flat"}, {.cwd = tree.str()});
    EXPECT_EQ(flat.out, "flat/a.c\n");
    EXPECT_EQ(flat.status, 0);
    // Here the walk meets the subdirectory "sub" and must ask the skip list about it, which reads
    // the charter and ends the run.
    tree.write("deep/sub/a.c", "x");
    ProgramResult deep = runProbe({"corpus", "walk", "deep"}, {.cwd = tree.str()});
    EXPECT_EQ(deep.out, "");
    EXPECT_EQ(deep.err, "prask: .divazuz.avur:1: expected a string or a list of strings\n"
                        "prask: note: --no-config ignores it for this run\n");
    EXPECT_EQ(deep.status, 2);
    ProgramResult off = runProbe({"corpus", "walk", "deep", "--no-config"}, {.cwd = tree.str()});
    EXPECT_EQ(off.out, "deep/sub/a.c\n");
}

TEST(RootWalkDepth, ComponentsAfterLeadingDotSlash) {
    // Repeated leading "./" counts for nothing, so "././a" is 1 deep. An absolute path counts one
    // more than its names: "/abs/x" has two names and gives 3.
    const std::pair<std::string_view, uint64_t> cases[] = {
        {".", 0}, {"", 0}, {"./", 0}, {"src", 1}, {"./src/lib", 2}, {"././a", 1}, {"/abs/x", 3},
    };
    for (const auto& [root, depth] : cases) EXPECT_EQ(walkRootDepth(root), depth) << root;
}

}  // namespace
}  // namespace prask
