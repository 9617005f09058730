// Whether the index can answer a query's path scope, through the probe's
// "store scope" face (a query's snapshot, then the scope check) and its
// "scope" command between reconciles: path prefixes must hold indexed files,
// and positive globs must not select a file the walk left out (type globs
// only hidden ones), unless an exclude glob or the prefixes drop it. The list of files left out is walked again after each reconcile.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;
using test::runProbe;
using test::TempDir;
using Lines = std::vector<std::string>;

struct Tree {
    TempDir dir;
    std::string root = fs::canonical(dir.path()).string();
    void write(const std::string& path, const std::string& text = "x\n") const { dir.write(path, text); }
};

// A repository with files left out by rules, hidden files and files never
// met (below an ignored directory and a hidden one).
void writeScopeTree(const Tree& tree) {
    tree.write(".git/HEAD", "ref: refs/heads/main\n");
    tree.write(".gitignore", "*.log\nbuild/\n");
    tree.write("app.log");          // left out by a rule
    tree.write("src/a.c");
    tree.write("src/b.h");
    tree.write("src/.hidden.c");    // left out for being hidden
    tree.write("src/.ignore", "*.tmp\n");
    tree.write("src/t.tmp");        // left out by a rule of src/.ignore
    tree.write("docs/guide.md");
    tree.write("build/out.c");      // never met: its directory is ignored
    tree.write(".cache/c.c");       // never met: its directory is hidden
}

ProgramResult storeScope(const Tree& tree, Lines args) {
    args.insert(args.begin(), {"store", "scope"});
    return runProbe(args, {.cwd = tree.root});
}

struct ScopeCase {
    Lines args;
    const char* verdict;
};

struct ScopeGroup {
    const char* name;
    std::vector<ScopeCase> cases;
};

// One ctest entry per group: each case is a probe run over the tree.
const ScopeGroup kScopeGroups[] = {
    {"TypeGlobs",
     {
         {{}, "accepted"},
         {{"--type", "*.md"}, "accepted"},
         // Hidden files count for type globs, files left out by rules do not.
         {{"--type", "*.c"}, "refused 1"},
         {{"--type", "*.log"}, "accepted"},
         {{"--type", "*.tmp"}, "accepted"},
         {{"--type", ".gitignore"}, "refused 1"},  // ignore files are hidden files too
         {{"--type", "*.h", "--type", "*.c"}, "refused 1"},
     }},
    {"IncludeAndExcludeGlobs",
     {
         // Include globs count for both.
         {{"--include", "*.log"}, "refused 1"},
         {{"--include", "t.tmp"}, "refused 1"},
         {{"--include", "*.c"}, "refused 1"},
         {{"--include", "src/*.c"}, "refused 1"},
         {{"--include", "src/"}, "refused 1"},
         {{"--include", "*.md"}, "accepted"},
         {{"--include", "docs/"}, "accepted"},
         // Files never met are not known to be left out.
         {{"--include", "out.c"}, "accepted"},
         {{"--type", "*.c", "--exclude", ".hidden.c"}, "accepted"},
         {{"--type", "*.c", "--exclude", "src/.hidden.c"}, "accepted"},
         {{"--type", "*.c", "--exclude", "docs/"}, "refused 1"},
         {{"--type", "*.c", "--exclude", "src/"}, "accepted"},
         {{"--include", "*.log", "--exclude", "*.log"}, "accepted"},
         {{"--include", "*.log", "--include", "*.tmp", "--exclude", "*.log"}, "refused 1"},
     }},
    {"Prefixes",
     {
         // Each must hold an indexed file, and files left out outside all of
         // them do not count.
         {{"--prefix", "src", "--include", "*.log"}, "accepted"},
         {{"--prefix", "src", "--prefix", "docs", "--include", "*.log"}, "accepted"},
         {{"--prefix", "src", "--type", "*.c"}, "refused 1"},
         {{"--prefix", "docs", "--type", "*.c"}, "accepted"},
         {{"--prefix", "docs", "--prefix", "src", "--include", "*.tmp"}, "refused 1"},
         {{"--prefix", "none"}, "refused 1"},
         {{"--prefix", "build"}, "refused 1"},
         {{"--prefix", "src", "--prefix", "none", "--include", "*.md"}, "refused 1"},
         {{"--prefix", "sr"}, "refused 1"},
     }},
    {"Roots",
     {
         // The walk names files below "." with "./"; files outside the roots
         // are not left out by the walk.
         {{"--include", "src/*.c", "."}, "refused 1"},
         {{"--prefix", "./docs", "--include", "*.c", "."}, "accepted"},
         {{"--include", "*.log", "src", "docs"}, "accepted"},
         {{"--include", "*.tmp", "src", "docs"}, "refused 1"},
         {{"--type", "*.c", "docs"}, "accepted"},
         // A root that cannot be walked refuses the snapshot before any glob is looked at.
         {{"src", "gone"}, "refused 1"},
     }},
};

class QueryScopeGlobs : public testing::TestWithParam<ScopeGroup> {};

TEST_P(QueryScopeGlobs, MustNotSelectAFileTheWalkLeftOut) {
    Tree tree;
    writeScopeTree(tree);
    for (const ScopeCase& c : GetParam().cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        const ProgramResult r = storeScope(tree, c.args);
        EXPECT_EQ(r.status, 0) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, std::string(c.verdict) + "\n") << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, QueryScopeGlobs, testing::ValuesIn(kScopeGroups),
                         [](const testing::TestParamInfo<ScopeGroup>& info) { return std::string(info.param.name); });

// Named by the walk that opens the index and by the snapshot's reconcile.
TEST(QueryScope, AnUnwalkableRootIsNamedByBothWalks) {
    Tree tree;
    writeScopeTree(tree);
    EXPECT_EQ(storeScope(tree, {"src", "gone"}).err,
              "prask: gone: No such file or directory (os error 2)\n"
              "prask: gone: No such file or directory (os error 2)\n");
}

TEST(QueryScope, AnOptionWithoutItsValueIsAUsageError) {
    Tree tree;
    const ProgramResult r = storeScope(tree, {"--type"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("usage: prask-probe store scope ")) << r.err;
}

// The lines of one scripted run of "store reconcile", each command's output
// after the command.
std::string runScript(const Tree& tree, const Lines& roots, const Lines& commands) {
    std::string script;
    for (const std::string& command : commands) script += command + "\n";
    Lines args{"store", "reconcile"};
    args.insert(args.end(), roots.begin(), roots.end());
    const ProgramResult r = runProbe(args, {.cwd = tree.root, .input = script});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Only whether a reconcile was complete matters here.
        if (line.starts_with("complete ")) line = "complete";
        out += line + "\n";
    }
    return out;
}

TEST(QueryScope, EachReconcileHasTheLeftOutFilesListedAgain) {
    Tree tree;
    tree.write(".git/HEAD", "ref: refs/heads/main\n");
    tree.write("app.log");
    tree.write("src/a.c");
    // The list is walked again once per reconcile, and a query always
    // reconciles first: without one in between, the edit is not seen yet.
    EXPECT_EQ(runScript(tree, {},
                        {"reconcile", "scope --include *.log", "sh echo '*.log' > .gitignore", "scope --include *.log",
                         "reconcile", "scope --include *.log", "scope --type *.log", "sh rm .gitignore", "reconcile",
                         "scope --include *.log", "sh mv app.log .app.log", "reconcile", "scope --type *.log"}),
              "complete\naccepted\naccepted\ncomplete\nrefused 1\naccepted\ncomplete\naccepted\ncomplete\nrefused 1\n");
}

TEST(QueryScope, AWalkThatMissesARootRefusesAndListsAgainNextTime) {
    Tree tree;
    tree.write("a/x.c");
    tree.write("a/.h.c");
    tree.write("b/y.c");
    EXPECT_EQ(runScript(tree, {"a", "b"},
                        {"reconcile", "sh mv b b2", "scope --type *.md", "scope --type *.md", "sh mv b2 b",
                         "scope --type *.md", "scope --type *.c"}),
              "complete\nrefused 1\ndiag: prask: b: No such file or directory (os error 2)\nrefused 1\n"
              "diag: prask: b: No such file or directory (os error 2)\naccepted\nrefused 1\n");
}

}  // namespace
}  // namespace prask::store
