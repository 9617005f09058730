// The probe's "load" face: a whole process loading a corpus, with its trace
// lines and the fallback's report.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "support/sorted_lines.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::runProgram;
using test::runProbe;
using test::TempDir;

TEST(LoadCli, DocumentsInCorpusOrderWithSizes) {
    TempDir tree;
    tree.write("b/z.c", "zz\n");
    tree.write("a.c", "a\n");
    tree.write("b/y.c", std::string(4194303, 'y'));
    tree.write("b/big.c", std::string(4194304, 'b'));
    tree.write("b/nul.c", std::string("x\0", 2));
    tree.write("empty.c", "");
    ProgramResult r = runProbe({"corpus", "load", ".", "b/"}, {.cwd = tree.str()});
    EXPECT_EQ(r.out, "a.c\t2\nb/y.c\t4194303\nb/z.c\t3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Roots that nest: a file that several roots reach is loaded once, under the
// spelling of the first root that reaches it, and both loads agree.
TEST(LoadCli, NestedRootsLoadEachFileOnce) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write("base/a.c", "a\n");
    tree.write("base/in/b.c", "b\n");
    tree.write("base/in/skip.log", "log\n");
    tree.write("base/.gitignore", "*.log\n");
    tree.write("top.c", "top\n");
    struct Case {
        std::vector<std::string> roots;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"base/..", "base"}, "base/../base/a.c\t2\nbase/../base/in/b.c\t2\nbase/../top.c\t4\n"},
        {{"base/in", "./base", "."}, "./base/a.c\t2\nbase/in/b.c\t2\ntop.c\t4\n"},
        {{"base", "base/in", "base/../base/in/"}, "base/a.c\t2\nbase/in/b.c\t2\n"},
        // Through a link to a folder inside another root; a file the first
        // root ignores is left to the next root that lets it through (the
        // rule against *.log lies above the link's folder).
        {{"base", "linked"}, "base/a.c\t2\nbase/in/b.c\t2\nlinked/skip.log\t4\n"},
    };
    std::filesystem::create_directory_symlink("base/in", tree.path() / "linked");
    for (const Case& c : cases) {
        for (const char* sequential : {"0", "1"}) {
            std::vector<std::string> args{"corpus", "load"};
            args.insert(args.end(), c.roots.begin(), c.roots.end());
            ProgramResult r = runProbe(args, {.env = {std::string("ZODE_NO_PARALLEL_LOAD=") + sequential},
                                              .cwd = tree.str()});
            EXPECT_EQ(r.out, c.out) << c.roots[0] << " " << sequential;
            EXPECT_EQ(r.status, 0);
        }
    }
}

// A root that cannot be opened loads nothing and neither load says so: the
// verb names it once, before whichever load runs.
TEST(LoadCli, TraceLinesAndSilentlyAbsentRoots) {
    TempDir tree;
    tree.write("src/a.c", "a\n");
    ProgramResult parallel = runProbe({"corpus", "load", "missing", "src"},
                                      {.env = {"ZODE_TRACE=index,fault"}, .cwd = tree.str()});
    EXPECT_EQ(parallel.out, "src/a.c\t2\n");
    EXPECT_TRUE(parallel.err.starts_with("loadpar: reserved ")) << parallel.err;
    EXPECT_EQ(std::count(parallel.err.begin(), parallel.err.end(), '\n'), 1);

    ProgramResult sequential = runProbe({"corpus", "load", "missing", "src"},
                                        {.env = {"ZODE_TRACE=index", "ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree.str()});
    EXPECT_EQ(sequential.out, "src/a.c\t2\n");
    EXPECT_EQ(sequential.err, "");
    EXPECT_EQ(sequential.status, 0);
}

TEST(LoadCli, DefaultRootsWithoutOperands) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write("lib/a.c", "a\n");
    tree.write("lib/sub/b.c", "b\n");
    ProgramResult r = runProbe({"corpus", "load"}, {.cwd = (tree.path() / "lib/sub").string()});
    EXPECT_EQ(r.out, "../../lib/a.c\t2\n../../lib/sub/b.c\t2\n");
    ProgramResult env = runProbe({"corpus", "walk"}, {.env = {"ZODE_ROOTS=lib"}, .cwd = tree.str()});
    EXPECT_TRUE(env.out == "lib/a.c\nlib/sub/b.c\n" || env.out == "lib/sub/b.c\nlib/a.c\n") << env.out;
}

// The repository's info/exclude holds for every walk of a tree whatever
// folder below the top the run starts in: the verb, both loads, the
// provenance change count and the store's walk leave out what it names.
TEST(LoadCli, RepositoryExcludesHoldFromAFolderBelowTheTop) {
    TempDir tree;
    tree.write(".git/info/exclude", "ex.c\n/top.c\n");
    tree.write("sub/ex.c", "void g(void) { excluded_seed(); }\n");
    tree.write("sub/top.c", "void t(void) { excluded_seed(); }\n");
    tree.write("sub/main.c", "int excluded_seed(void) { return 0; }\n");
    const std::string top = tree.str();
    const std::string sub = (tree.path() / "sub").string();
    const std::string home = tree.mkdir("home").string();
    const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home};
    struct Case {
        std::string cwd;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {sub, {"corpus", "load", "."}, "main.c\t38\ntop.c\t34\n"},
        {top, {"corpus", "load", "sub"}, "sub/main.c\t38\nsub/top.c\t34\n"},
        {sub, {"corpus", "changed", "."}, "main.c\ntop.c\n"},
        {sub, {"store", "walk", "."}, "./main.c\n./top.c\n"},
    };
    for (const Case& c : cases) {
        for (const char* sequential : {"ZODE_NO_PARALLEL_LOAD=0", "ZODE_NO_PARALLEL_LOAD=1"}) {
            std::vector<std::string> with = env;
            with.emplace_back(sequential);
            const ProgramResult r = runProbe(c.args, {.env = with, .cwd = c.cwd});
            EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args) << " in " << c.cwd << " " << sequential;
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
    for (const auto& [cwd, root] : {std::pair{sub, "."}, std::pair{top, "sub"}}) {
        const ProgramResult r = test::runPrask({"excluded_seed", root}, {.env = env, .cwd = cwd});
        EXPECT_EQ(r.out.find("ex.c"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("top.c:1  in t"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A worker count the load cannot take as written is noted once, with the
// count used instead; a count it takes says nothing.
TEST(LoadCli, WorkerCountItCannotTakeIsNotedOnce) {
    TempDir tree;
    tree.write("a.c", "int worker_seed;\n");
    tree.write("sub/b.c", "int worker_seed;\n");
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    const int processors = CPU_COUNT(&set);
    const std::string byProcessors = std::to_string(processors < 2 ? 1 : std::min(processors, 8));
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "not a whole number; " + byProcessors},
        {"-2", "not a whole number; " + byProcessors},
        // Blanks around a number are dropped, as for every number setting;
        // a value that holds a control byte is written quoted.
        {" 3", ""},
        {"\t3 ", ""},
        {"  ", ""},
        {"\x1b[31m", "not a whole number; " + byProcessors},
        {"0", "at least 1; " + byProcessors},
        {"65", "at most 64; 64"},
        {"1_000_000_000_000_000_000", "at most 64; 64"},
        {"3", ""},
        {"+1_0", ""},
        {"", ""},
    };
    for (const auto& [value, reason] : cases) {
        const std::string shown = value.starts_with('\x1b') ? "\"\\033[31m\"" : value;
        const std::string note =
            reason.empty() ? "" : "prask: note: ignoring ZODE_WORKERS=" + shown + " \u2014 " + reason + " is used\n";
        const ProgramResult r = test::runPrask({"worker_seed", "."}, {.env = {"ZODE_WORKERS=" + value}, .cwd = tree.str()});
        EXPECT_TRUE(r.err.starts_with(note)) << value << "\n" << r.err;
        EXPECT_EQ(r.err.find("ZODE_WORKERS", note.size()), std::string::npos) << value << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << value;
    }
}

// The probe run as an unprivileged user: the suite runs as root, which reads
// any directory.
ProgramResult runProbeAsNobody(const std::vector<std::string>& args, const ProgramOptions& options) {
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("/usr/bin/setpriv", all, options);
}

using test::sortedLines;

TEST(LoadCli, UnreadableDirectoriesArePassedOverAndNamedByEveryWalk) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    TempDir tree;
    tree.write("a.c", "a\n");
    tree.write("locked/hidden.c", "never read\n");
    tree.write("unlisted/sub/x.c", "listed, never entered\n");
    tree.write("unlisted/y.c", "listed, never opened\n");
    tree.write("open/z.c", "z\n");
    namespace fs = std::filesystem;
    fs::permissions(tree.path(), fs::perms(0755));
    fs::permissions(tree.path() / "locked", fs::perms::none);
    fs::permissions(tree.path() / "unlisted", fs::perms(0644));  // listable, not searchable
    const ProgramOptions traced{.env = {"ZODE_TRACE=fault"}, .cwd = tree.str()};
    const ProgramOptions sequential{.env = {"ZODE_TRACE=fault", "ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree.str()};
    const std::vector<std::string> notes{"spared directory locked: AccessDenied",
                                         "spared directory unlisted/sub: AccessDenied"};

    ProgramResult parallel = runProbeAsNobody({"corpus", "load", "."}, traced);
    EXPECT_EQ(parallel.out, "a.c\t2\nopen/z.c\t2\n");
    EXPECT_EQ(sortedLines(parallel.err), notes);
    EXPECT_EQ(parallel.status, 0);
    ProgramResult fallback = runProbeAsNobody({"corpus", "load", "."}, sequential);
    EXPECT_EQ(sortedLines(fallback.out), sortedLines(parallel.out));
    EXPECT_EQ(sortedLines(fallback.err), notes);
    EXPECT_EQ(fallback.status, 0);
    ProgramResult walk = runProbeAsNobody({"corpus", "walk", "."}, traced);
    EXPECT_EQ(sortedLines(walk.out), (std::vector<std::string>{"a.c", "open/z.c", "unlisted/y.c"}));
    EXPECT_EQ(sortedLines(walk.err), notes);
    // A root that cannot be opened is left to the verb to name.
    ProgramResult root = runProbeAsNobody({"corpus", "load", "locked", "open"}, sequential);
    EXPECT_EQ(root.out, "open/z.c\t2\n");
    EXPECT_EQ(root.err, "");
    fs::permissions(tree.path() / "locked", fs::perms(0755));
    fs::permissions(tree.path() / "unlisted", fs::perms(0755));
}

// The verb reads the tree without them but not in silence: one note names
// how many folders and files it passed over, and the first in path order.
TEST(LoadCli, UnreadableFoldersAndFilesGiveTheVerbOneNote) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    TempDir tree;
    tree.write("a.c", "int unread_sym;\n");
    tree.write("locked/hidden.c", "int unread_sym;\n");
    tree.write("unlisted/sub/x.c", "int unread_sym;\n");
    tree.write("unlisted/y.c", "int unread_sym;\n");
    tree.write("open/z.c", "int unread_sym;\n");
    tree.write("open/private.c", "int unread_sym;\n");
    namespace fs = std::filesystem;
    fs::permissions(tree.path(), fs::perms(0755));
    fs::permissions(tree.path() / "locked", fs::perms::none);
    fs::permissions(tree.path() / "unlisted", fs::perms(0644));
    fs::permissions(tree.path() / "open/private.c", fs::perms::none);
    const std::string note =
        "prask: note: passed over 4 folders or files that could not be read, the first locked: "
        "Permission denied (os error 13)\n";
    for (const char* sequential : {"0", "1"}) {
        std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_BINARY,
                                      "unread_sym", "."};
        const ProgramResult r = runProgram("/usr/bin/setpriv", args,
                                           {.env = {std::string("ZODE_NO_PARALLEL_LOAD=") + sequential}, .cwd = tree.str()});
        EXPECT_TRUE(r.err.starts_with(note)) << sequential << "\n" << r.err;
        EXPECT_NE(r.out.find("a.c:1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("open/z.c:1"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0);
    }
    // One folder or file alone is named as such.
    fs::permissions(tree.path() / "locked", fs::perms(0755));
    fs::permissions(tree.path() / "unlisted", fs::perms(0755));
    const ProgramResult one = runProgram("/usr/bin/setpriv",
                                         {"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_BINARY, "unread_sym", "."},
                                         {.cwd = tree.str()});
    EXPECT_TRUE(one.err.starts_with("prask: note: passed over 1 folder or file that could not be read: open/private.c: "
                                    "Permission denied (os error 13)\n"))
        << one.err;
    fs::permissions(tree.path() / "open/private.c", fs::perms(0644));
}

}  // namespace
}  // namespace prask
