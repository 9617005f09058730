// Settling the default roots, through the probe's "roots" face.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::runProbe;
using test::TempDir;

// Returns the probe's output as it stands, one root per line and unsorted, because the order of
// the roots is part of what is tested. Cases that expect a note on stderr call runProbe
// themselves.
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
    // Two levels below the charter's folder, so its root "c1" has to come out as "../../c1" to be
    // reachable from here.
    const std::string cwd = (tree.path() / "a/b").string();
    // Comma, space and colon all separate. The empty piece between ", " is dropped, which leaves
    // three roots.
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=src, lib:tools"}), "src\nlib\ntools\n");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=./src/ ::src//"}), "./src/\nsrc//\n");  // spelled as given
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=a\tb"}), "a\tb\n");                      // a tab is no separator
    // Separators alone name no root, so this counts like an empty or unset variable and the
    // charter decides.
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=::, "}), "../../c1\n../../c2\n");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS="}), "../../c1\n../../c2\n");
    EXPECT_EQ(roots(cwd), "../../c1\n../../c2\n");
    // With ZODE_ROOTS the charter is not even read: a broken one goes unnoticed.
    tree.write(".divazuz.avur", "roots = ");
    EXPECT_EQ(roots(cwd, {"ZODE_ROOTS=x"}), "x\n");
    // An empty charter names no roots, so the project root is used: "../../" from a/b, and "."
    // when the run starts in it.
    tree.write(".divazuz.avur", "");
    EXPECT_EQ(roots(cwd), "../../\n");
    EXPECT_EQ(roots(tree.str()), ".\n");
}

TEST(DefaultRoots, ProjectRootFromZodeAndNothingFound) {
    TempDir tree;
    // A .zode folder marks the project root just as .git does; p has no .git.
    tree.mkdir("p/.zode");
    tree.mkdir("p/q");
    EXPECT_EQ(roots((tree.path() / "p/q").string()), "../\n");
    EXPECT_EQ(roots((tree.path() / "p").string()), ".\n");
    // ZODE_DIR names the state directory but plays no part in the project root.
    EXPECT_EQ(roots((tree.path() / "p/q").string(), {"ZODE_DIR=/elsewhere"}), "../\n");
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

TEST(DefaultRoots, CharterRootsStayInsideTheCharterFolder) {
    TempDir tree;
    tree.mkdir("repo/.git");
    tree.mkdir("repo/src/deep");
    tree.mkdir("outside");
    // Both targets count from repo/src. "out" therefore leads to the outside folder next to repo
    // although its path looks inside, while "in" leads to src/deep. Judging a root by its text
    // alone would let "src/out" through.
    std::filesystem::create_directory_symlink("../../outside", tree.path() / "repo/src/out");
    std::filesystem::create_directory_symlink("deep", tree.path() / "repo/src/in");
    // "src/../.." climbs one level above repo and is passed over; "./src/deep/.." ends at repo/src
    // and is kept. "missing" is kept too: a root need not exist at this stage.
    tree.write("repo/.divazuz.avur",
               "roots = [\"/proc/self\", \"../../../../etc\", \"src\", \"src/../..\", \"src/out\", \"src/in\", "
               "\"./src/deep/..\", \"missing\"]");
    const std::string note = "prask: note: charter root '%' lies outside the charter's folder; passed over "
                             "(name it on the command line or in ZODE_ROOTS)\n";
    auto noteFor = [&](std::string_view root) {
        // A copy, since replace changes the string in place and the template must keep its '%' for
        // the next call.
        std::string line = note;
        return line.replace(line.find('%'), 1, root);
    };
    test::ProgramResult here = runProbe({"corpus", "roots"}, {.cwd = (tree.path() / "repo").string()});
    EXPECT_EQ(here.out, "src\nsrc/in\n./src/deep/..\nmissing\n");
    EXPECT_EQ(here.err, noteFor("/proc/self") + noteFor("../../../../etc") + noteFor("src/../..") + noteFor("src/out"));
    EXPECT_EQ(here.status, 0);
    test::ProgramResult below = runProbe({"corpus", "roots"}, {.cwd = (tree.path() / "repo/src/deep").string()});
    // The way up is put in front of the charter's text unchanged, hence "../.././src/deep/.." with
    // its inner "./".
    EXPECT_EQ(below.out, "../../src\n../../src/in\n../.././src/deep/..\n../../missing\n");
    // Notes quote the root as the charter writes it, so they do not depend on the folder the run
    // starts in.
    EXPECT_EQ(below.err, here.err);
    // Only passed-over roots: the project root instead.
    tree.write("repo/.divazuz.avur", "roots = \"/etc\"");
    test::ProgramResult none = runProbe({"corpus", "roots"}, {.cwd = (tree.path() / "repo").string()});
    EXPECT_EQ(none.out, ".\n");
    EXPECT_EQ(none.err, noteFor("/etc"));
    // A root's text is a line of the file: bytes that are not UTF-8 quoted.
    tree.write("repo/.divazuz.avur", "roots = \"../x\xFF\"");
    // The byte 0xFF is 377 in octal, and the quoted form brings its own double quotes inside the
    // note's single ones.
    EXPECT_EQ(runProbe({"corpus", "roots"}, {.cwd = (tree.path() / "repo").string()}).err,
              noteFor("\"../x\\377\""));
    // Roots outside the tree are for the command line and ZODE_ROOTS.
    EXPECT_EQ(roots((tree.path() / "repo").string(), {"ZODE_ROOTS=/etc:../outside"}), "/etc\n../outside\n");
}

TEST(DefaultRoots, OneFolderNamedManyTimesLoadsOnce) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write("src/a.c", "a\n");
    // A second name for the same folder. Below the root "." the link is not followed, but given as
    // a root it is opened.
    std::filesystem::create_directory_symlink("src", tree.path() / "again");
    std::string charter = "roots = [";
    // Each entry is "." and a space, which is enough to separate list items. Loaded 1024 times
    // over, src/a.c must still appear once.
    for (int i = 0; i < 1024; ++i) charter += "\".\" ";
    tree.write(".divazuz.avur", charter + "]");
    test::ProgramResult charterRoots = runProbe({"corpus", "load"}, {.cwd = tree.str()});
    EXPECT_EQ(charterRoots.out, "src/a.c\t2\n");
    EXPECT_EQ(charterRoots.status, 0);
    for (const char* sequential : {"0", "1"}) {
        // Four of the five roots reach the same folder under three other spellings or again as
        // "src". The single line carries the first spelling, and the missing root does not keep
        // the file from loading.
        test::ProgramResult named = runProbe({"corpus", "load", "src", "./src/", "again", "missing", "src"},
                                             {.env = {std::string("ZODE_NO_PARALLEL_LOAD=") + sequential},
                                              .cwd = tree.str()});
        EXPECT_EQ(named.out, "src/a.c\t2\n") << sequential;
    }
}

}  // namespace
}  // namespace prask
