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

// "NAME<TAB>default|list|no" per name.
std::string skipped(const TempDir& tree, std::vector<std::string> names, std::vector<std::string> env = {}) {
    names.insert(names.begin(), {"corpus", "skipped"});
    ProgramResult r = runProbe(names, {.env = std::move(env), .cwd = tree.str()});
    EXPECT_EQ(r.err, "");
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

TEST(SkipList, AtMost32NamesAndLaterSourcesLoseFirst) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".zode/skips.list", "fromfile\n");
    tree.write(".divazuz.avur", "skip = \"fromcharter\"");
    std::string env = "ZODE_SKIP=";
    for (int i = 0; i < 40; ++i) env += "n" + std::to_string(i) + ",";
    EXPECT_EQ(skipped(tree, {"n0", "n31", "n32", "fromcharter", "fromfile"}, {env}),
              "n0\tlist\nn31\tlist\nn32\tno\nfromcharter\tno\nfromfile\tno\n");
    std::string thirty = "ZODE_SKIP=";
    for (int i = 0; i < 31; ++i) thirty += "n" + std::to_string(i) + " ";
    EXPECT_EQ(skipped(tree, {"fromcharter", "fromfile"}, {thirty}), "fromcharter\tlist\nfromfile\tno\n");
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
