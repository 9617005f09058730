// One tree, one report: the sequential load (ZODE_NO_PARALLEL_LOAD, and the
// fallback of a parallel load that failed) gives the corpus in the parallel
// load's order, so the capped parts of a report (dependents, twins, ripple)
// cannot change with the way the tree was loaded.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;

// More dependents than the report keeps, alike enough to tie in ranking,
// in directories whose listing order is the file system's; near-copies of
// the seed's file (twins) and callers of the dependents (ripple).
void buildTiedTree(const test::TempDir& tree) {
    // Text the copies share with the seed's file, enough for twins.
    const std::string notes = "\n/* The value doubled, then moved by its offset: the place of the record\n"
                              " * that follows the header, past its count and the size of each key. */\n";
    tree.write("core/compute.c", "int compute(int x) {\n    return x * 2 + offset(x);\n}\n" + notes);
    const char* names[] = {"q", "b", "zeta", "a", "mm", "c9", "k", "alpha", "x1", "d", "r", "beta"};
    for (const char* top : names) {
        for (const char* mid : {"p", "e", "w", "b2"}) {
            const std::string dir = std::string(top) + "/" + mid + "/";
            const std::string unit = std::string(top) + "_" + mid;
            tree.write(dir + "use.c", "int use_" + unit + "(void) {\n    return compute(3);\n}\n");
            tree.write(dir + "call.c", "int call_" + unit + "(void) {\n    return use_" + unit + "();\n}\n");
            tree.write(dir + "copy.c", "int compute_" + unit + "(int x) {\n    return x * 2 + offset(x);\n}\n" + notes);
        }
    }
}

TEST(LoadOrder, SequentialAndParallelLoadsGiveOneReport) {
    test::TempDir tree;
    buildTiedTree(tree);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compute", "."}, {"compute", "--json", "."}, {"compute", "zeta", "a", "core"}}) {
        const ProgramResult parallel = test::runPrask(args, {.cwd = tree.str()});
        const ProgramResult sequential =
            test::runPrask(args, {.env = {"ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree.str()});
        ASSERT_EQ(parallel.status, 0) << parallel.err;
        EXPECT_EQ(sequential.status, 0);
        EXPECT_EQ(sequential.out, parallel.out) << args[1];
    }
    // The report holds every part the load order could change.
    const ProgramResult text = test::runPrask({"compute", "."}, {.cwd = tree.str()});
    for (const char* part : {"direct dependents (40 of 48)", "twins", "ripple"}) {
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
    }
}

}  // namespace
}  // namespace prask
