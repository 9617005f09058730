// Running out of file descriptors while loading is no unreadable directory:
// under any limit on open files a run gives the whole answer or ends with the
// error and status 2, never the report of part of the tree with status 0.
#include <gtest/gtest.h>

#include <string>

#include "support/descriptor_limit.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;

// Directories six levels deep (deeper than a few descriptors reach), ignore
// files on the way, and a reference to the symbol in every file.
void buildReferringTree(const test::TempDir& tree) {
    tree.mkdir(".git");
    tree.write(".gitignore", "*.log\n");
    tree.write("core.c", "int compute(int x) { return x * 2; }\n");
    for (const char* top : {"a", "b", "c"}) {
        for (const char* mid : {"x", "y", "z"}) {
            const std::string dir = std::string(top) + "/" + mid + "/";
            tree.write(dir + ".ignore", "*.tmp\n");
            for (int f = 0; f < 3; ++f) {
                const std::string name = std::string(top) + mid + std::to_string(f);
                tree.write(dir + "f" + std::to_string(f) + ".c",
                           "int helper_" + name + "(void) { return compute(" + std::to_string(f) + "); }\n");
                tree.write(dir + "deep/er/still/below/u" + std::to_string(f) + ".c",
                           "int use_" + name + "(void) { return helper_" + name + "() + compute(7); }\n");
                tree.write(dir + "deep/drop" + std::to_string(f) + ".tmp", "int t(void) { return compute(0); }\n");
            }
        }
    }
}

TEST(DescriptorLimit, LoadGivesTheWholeTreeOrTheError) {
    test::TempDir tree;
    buildReferringTree(tree);
    const ProgramResult full = test::runPrask({"compute", "."}, {.cwd = tree.str()});
    ASSERT_EQ(full.status, 0) << full.err;
    // Every helper and user, none of the ignored files.
    ASSERT_NE(full.out.find("direct dependents (40 of 54)"), std::string::npos) << full.out;

    int whole = 0, ended = 0;
    for (const char* sequential : {"0", "1"}) {
        for (int spare : {1, 2, 3, 4, 5, 6, 7, 9, 13, 21, 61}) {
            const ProgramResult r = test::runWithSpareDescriptors(
                spare, "\"$PRASK\" compute .",
                {.env = {std::string("ZODE_NO_PARALLEL_LOAD=") + sequential}, .cwd = tree.str()});
            if (test::shortBeforeOrBesideTheProgram(r)) continue;
            const std::string where = std::string("spare ") + std::to_string(spare) + " sequential " + sequential;
            if (r.status == 0) {
                EXPECT_EQ(r.out, full.out) << where;
                ++whole;
            } else {
                EXPECT_TRUE(test::endedShortOfDescriptors(r)) << where << ": " << r.status << "\n" << r.err;
                ++ended;
            }
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(ended, 0);  // the limits reach low enough to end some runs
}

}  // namespace
}  // namespace prask
