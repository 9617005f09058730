// The probe's "load" face: a whole process loading a corpus, with its trace
// lines and the fallback's report.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;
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
    EXPECT_EQ(r.out, "a.c\t2\nb/y.c\t4194303\nb/y.c\t4194303\nb/z.c\t3\nb/z.c\t3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(LoadCli, TraceLinesAndTheSequentialReport) {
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
    EXPECT_EQ(sequential.err, "  skip missing: FileNotFound\n");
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

}  // namespace
}  // namespace prask
