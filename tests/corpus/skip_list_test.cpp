// The built-in skipped directories and the user's skip list, through the
// probe's "skipped" face (the list is built once per process).
#include "corpus/skip_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;
using test::runProbe;
using test::TempDir;

TEST(DefaultSkipDirs, ExactNamesOfThreeToThirteenBytes) {
    EXPECT_EQ(kDefaultSkipDirs.size(), 36u);
    for (std::string_view name : kDefaultSkipDirs) {
        EXPECT_TRUE(isDefaultSkipDir(name)) << name;
        EXPECT_GE(name.size(), 3u);
        EXPECT_LE(name.size(), 13u);
    }
    for (std::string_view name : {"Node_modules", "output", "ou", "node_modules/", ".GIT", "", "site-packagesx"}) {
        EXPECT_FALSE(isDefaultSkipDir(name)) << name;
    }
}

// "NAME<TAB>default|list|no" per name; `err` is what the list's build says.
std::string skipped(const TempDir& tree, std::vector<std::string> names, std::vector<std::string> env = {},
                    const std::string& err = "") {
    names.insert(names.begin(), {"corpus", "skipped"});
    ProgramResult r = runProbe(names, {.env = std::move(env), .cwd = tree.str()});
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST(SkipList, SourcesInOrder) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".zode/skips.list", "fixtures\n  # generated\r\n\r\n\ta # b \r\nlast");
    tree.write(".divazuz.avur", "skip = [\"gen\" \"x/y\"]");
    EXPECT_EQ(skipped(tree, {"tmp", "dist", "fixtures", "# generated", "a # b", "last", "gen", "x/y", "y", "out"},
                      {"ZODE_SKIP=:tmp,,dist:"}),
              "tmp\tlist\ndist\tdefault\nfixtures\tlist\n# generated\tno\na # b\tlist\nlast\tlist\n"
              "gen\tlist\nx/y\tlist\ny\tno\nout\tdefault\n");
    // --no-config leaves the charter's names out.
    EXPECT_EQ(skipped(tree, {"gen", "fixtures", "--no-config"}), "gen\tno\nfixtures\tlist\n");
}

// The names past the 32nd are dropped, with one note of how many each source lost.
TEST(SkipList, AtMost32NamesAndLaterSourcesLoseFirst) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".zode/skips.list", "fromfile\n");
    tree.write(".divazuz.avur", "skip = \"fromcharter\"");
    const std::string note = "prask: note: the skip list holds 32 names at most; ";
    std::string env = "ZODE_SKIP=";
    for (int i = 0; i < 40; ++i) env += "n" + std::to_string(i) + ",";
    EXPECT_EQ(skipped(tree, {"n0", "n31", "n32", "fromcharter", "fromfile"}, {env},
                      note + "10 passed over: 8 from ZODE_SKIP, 1 from .divazuz.avur, 1 from .zode/skips.list\n"),
              "n0\tlist\nn31\tlist\nn32\tno\nfromcharter\tno\nfromfile\tno\n");
    std::string thirty = "ZODE_SKIP=";
    for (int i = 0; i < 31; ++i) thirty += "n" + std::to_string(i) + " ";
    EXPECT_EQ(skipped(tree, {"fromcharter", "fromfile"}, {thirty}, note + "1 passed over: 1 from .zode/skips.list\n"),
              "fromcharter\tlist\nfromfile\tno\n");
    std::string thirty_two = thirty + "n31";
    EXPECT_EQ(skipped(tree, {"n31", "fromcharter"}, {thirty_two, "ZODE_DIR=elsewhere"},
                      note + "1 passed over: 1 from .divazuz.avur\n"),
              "n31\tlist\nfromcharter\tno\n");
}

// The note comes in every run, whatever folders the walk meets: also over a
// folder without sub-folders, where no walk asks the list about a name.
TEST(SkipList, NoteOverAFolderWithoutSubFolders) {
    TempDir tree;
    tree.write("a.c", "int lone_skip;\n");
    std::string env = "ZODE_SKIP=";
    for (int i = 0; i < 40; ++i) env += "n" + std::to_string(i) + ",";
    ProgramResult r = test::runPrask({"lone_skip", "."}, {.env = {env}, .cwd = tree.str()});
    EXPECT_TRUE(r.err.starts_with("prask: note: the skip list holds 32 names at most; 8 passed over: 8 from ZODE_SKIP\n"))
        << r.err;
    EXPECT_EQ(r.status, 0);
}

// The real binary: a charter's skip list of 34 names skips the first 32
// folders of them only, and says so once; the run goes on with status 0.
TEST(SkipList, CharterNamesPastTheCapacityAreNoted) {
    TempDir tree;
    tree.mkdir(".git");
    std::string charter = "skip = [";
    for (int i = 0; i < 34; ++i) {
        charter += "\"s" + std::to_string(i) + "\" ";
        tree.write("s" + std::to_string(i) + "/a.c", "int capped_skip;\n");
    }
    tree.write(".divazuz.avur", charter + "]");
    ProgramResult r = test::runPrask({"capped_skip", "--json"}, {.cwd = tree.str()});
    EXPECT_NE(r.out.find("\"with_symbol\":2"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.starts_with("prask: note: the skip list holds 32 names at most; 2 passed over: 2 from "
                                  ".divazuz.avur\n{\"verb\":\"prask\""))
        << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST(SkipList, OnlyTheFirst4096BytesOfTheFileCount) {
    TempDir tree;
    tree.mkdir(".git");
    std::string text(4090, '#');
    text += "\nabcdefgh\ntail\n";  // the name starts at byte 4091 and is cut after 5 bytes
    tree.write(".zode/skips.list", text);
    EXPECT_EQ(skipped(tree, {"abcde", "abcdefgh", "tail"}), "abcde\tlist\nabcdefgh\tno\ntail\tno\n");
}

TEST(SkipList, StateDirectoryFromZodeDir) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".zode/skips.list", "found\n");
    tree.write("elsewhere/skips.list", "other\n");
    EXPECT_EQ(skipped(tree, {"found", "other"}, {"ZODE_DIR=elsewhere//"}), "found\tno\nother\tlist\n");
    // Only slashes: as if unset.
    EXPECT_EQ(skipped(tree, {"found", "other"}, {"ZODE_DIR=///"}), "found\tlist\nother\tno\n");
    std::string longDir = "ZODE_DIR=" + std::string(1020, 'd');
    EXPECT_EQ(skipped(tree, {"found"}, {longDir}), "found\tno\n");
}

TEST(SkipList, FifoInPlaceOfTheFileDoesNotBlock) {
    TempDir tree;
    tree.mkdir(".git");
    tree.mkdir(".zode");
    ASSERT_EQ(::mkfifo((tree.path() / ".zode/skips.list").c_str(), 0600), 0);
    EXPECT_EQ(skipped(tree, {"x"}, {"ZODE_SKIP=x"}), "x\tlist\n");
}

}  // namespace
}  // namespace prask
