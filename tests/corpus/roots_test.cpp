// Settling the default roots, through the probe's "roots" face.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::runProbe;
using test::TempDir;

std::string roots(const std::string& cwd, std::vector<std::string> env = {}) {
    test::ProgramResult r = runProbe({"corpus", "roots"}, {.env = std::move(env), .cwd = cwd});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST(DefaultRoots, EnvironmentThenCharterThenProjectRoot) {
    TempDir tree;
    tree.mkdir(".git");
    tree.mkdir("a/b");
    tree.write(".divazuz.avur", "roots = [\"c1\" \"c2\"]");
    const std::string cwd = (tree.path() / "a/b").string();
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=src, lib:tools"}), "src\nlib\ntools\n");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=./src/ ::src//"}), "./src/\nsrc//\n");  // spelled as given
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=::, "}), "../../c1\n../../c2\n");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS="}), "../../c1\n../../c2\n");
    EXPECT_EQ(roots(cwd), "../../c1\n../../c2\n");
    // With ZODE_ROOTS the charter is not even read: a broken one goes unnoticed.
    tree.write(".divazuz.avur", "roots = ");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=x"}), "x\n");
    tree.write(".divazuz.avur", "");
    EXPECT_EQ(roots(cwd), "../../\n");
    EXPECT_EQ(roots(tree.str()), ".\n");
}

TEST(DefaultRoots, ProjectRootFromZodeAndNothingFound) {
    TempDir tree;
    tree.mkdir("p/.zode");
    tree.mkdir("p/q");
    EXPECT_EQ(roots((tree.path() / "p/q").string()), "../\n");
    EXPECT_EQ(roots((tree.path() / "p").string()), ".\n");
    // ZODE_DIR names the state directory but plays no part in the project root.
    EXPECT_EQ(roots((tree.path() / "p/q").string(), {"ZODE_DIR=/elsewhere"}), "../\n");
}

}  // namespace
}  // namespace prask
