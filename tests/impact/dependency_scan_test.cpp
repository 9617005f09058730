/*
 * Runs the two directions of impact search over small trees held in memory: from a seed to the
 * definitions it uses, and from a list of dependents to the files that call them. A tree is two
 * parallel lists, bodies and paths, and results name a file by its index into them, so both lists
 * must keep the same order. Both searches are handed buildMusterScreen as the function that
 * compiles their patterns. Besides its rows, each result carries a found count, which can exceed
 * the rows kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/dependency_scan.h"
#include "impact/muster_screen.h"
#include "impact/ripple.h"
#include "impact/ripple_names.h"

namespace prask {
namespace {

// Turns each row into "name path:line", keeping the result's order, so comparisons check order as
// well. The paths must be the list the search was given, since row.document indexes it.
std::vector<std::string> rowsOf(const DependencyResult& result, std::span<const std::string_view> paths) {
    std::vector<std::string> rows;
    for (const DependencyRow& row : result.rows) {
        rows.push_back(std::string(row.name) + " " + std::string(paths[row.document]) + ":" +
                       std::to_string(row.line));
    }
    return rows;
}

// `everywhere` has four Python definitions under p/ and is dropped. `shared` has three there and
// is kept, which holds only if the JavaScript file and q/out.py are not counted; near.py wins by
// sharing the seed's directory. `own_helper` is also in near.py, but the seed's own file comes
// first.
TEST(DependencyScan, OwnFileWinsCommonNamesDropNearestOfThreeKept) {
    const std::string seed =
        "def seed(arg):\n"
        "    local = own_helper(arg)\n"
        "    shared(local)\n"
        "    everywhere()\n"
        "    print('own_helper shared everywhere')\n";
    const std::string seed_file = seed + "def own_helper(x):\n    pass\n";
    const std::vector<std::string_view> paths = {"p/setup.py", "p/a/seed.py", "p/a/near.py", "p/b/far.py",
                                                 "p/c/other.py", "p/d/last.py", "p/a/js.js", "q/out.py"};
    const std::vector<std::string_view> bodies = {
        "",
        seed_file,
        "def own_helper():\n    pass\ndef shared():\n    pass\ndef everywhere(): pass\n",
        "def shared(): pass\ndef everywhere(): pass\n",
        "def shared(): pass\ndef everywhere(): pass\n",
        "def everywhere(): pass\n",
        "function shared() {}\n",
        "def shared(): pass\n",
    };
    Arena arena;
    // The seed is passed as a view of the start of bodies[1], the document that index 1 names, not
    // of the separate seed string.
    const auto result = findDependencies(arena, bodies, paths, 1, std::string_view(seed_file).substr(0, seed.size()),
                                         "seed", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(rowsOf(*result, paths), (std::vector<std::string>{"own_helper p/a/seed.py:6", "shared p/a/near.py:3"}));
    EXPECT_EQ(result->found, 2u);
}

// C writes a function's type before its name, its brace on the next line,
// its members behind "->" and its labels inside the body.
TEST(DependencyScan, CFunctionsWithTheirBracesBelow) {
    const std::string seed =
        "int seed(struct dev *dev, size_t count)\n"
        "{\n"
        "\tif (!dev->ready)\n"
        "\t\tgoto out;\n"
        "\tcount = grow_table(dev, count);\n"
        "\tflush_all(count,\n"
        "\t          dev->ops);\n"
        "out:\n"
        "\treturn count;\n"
        "}\n";
    const std::string seed_file = seed +
                                  "static size_t grow_table(struct dev *d,\n"
                                  "                         size_t n)\n"
                                  "{\n"
                                  "\treturn n;\n"
                                  "}\n";
    const std::vector<std::string_view> paths = {"lib/seed.c", "lib/flush.c", "lib/dev.h"};
    const std::vector<std::string_view> bodies = {
        seed_file,
        "/* flush_all(x) */\nvoid flush_all(size_t count, const struct ops *ops)\n{\n\tready = 0;\n}\n",
        "struct dev {\n\tint ready;\n};\n",
    };
    Arena arena;
    const auto result = findDependencies(arena, bodies, paths, 0, std::string_view(seed_file).substr(0, seed.size()),
                                         "seed", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    // `dev` and `count` are parameters, `out` a label, `ready` and `ops` members;
    // struct dev is defined in a header, which a .c seed does not search.
    EXPECT_EQ(rowsOf(*result, paths),
              (std::vector<std::string>{"grow_table lib/seed.c:11", "flush_all lib/flush.c:2"}));
}

// No seed text is a success with no rows, not an error, even though the tree defines `f`.
TEST(DependencyScan, EmptySeedGivesNothing) {
    const std::vector<std::string_view> paths = {"a.py"};
    const std::vector<std::string_view> bodies = {"def f(): pass\n"};
    Arena arena;
    const auto result = findDependencies(arena, bodies, paths, 0, "", "f", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->rows.empty());
    EXPECT_EQ(result->found, 0u);
}

TEST(Ripple, CallsOfDistinctiveUnitsInOtherFiles) {
    // src/dep.go calls runMain too but is not among the files counted below.
    std::vector<std::string> paths = {"src/dep.go", "src/spaced.go", "src/longer.go", "src/mention.go",
                                      "src/both.go", "src/other.py", "README.md"};
    // Blanks and a tab before the bracket still make a call. A longer name such as runMainly, or a
    // mention in a comment, does not.
    std::vector<std::string> bodies = {"func runMain() { seed() }\n", "x := runMain  \t(1)\n", "runMainly()\n",
                                       "// runMain\n", "startAll(); runMain()\n", "runMain()\n", "runMain()\n"};
    for (int i = 0; i < 20; ++i) {
        paths.push_back("src/many" + std::to_string(i) + ".go");
        bodies.push_back("startAll()\n");
    }
    // The views are taken after the loop has finished: push_back can reallocate and move the
    // strings, which would leave earlier views dangling.
    const std::vector<std::string_view> path_views(paths.begin(), paths.end());
    const std::vector<std::string_view> body_views(bodies.begin(), bodies.end());
    // The order matters: files reached through runMain come before those reached through startAll.
    // src/both.go calls startAll first in its text, yet is listed under runMain.
    const std::vector<DependentRow> rows = {{"runMain", 0, 1, 0, 0, 0}, {"startAll", 0, 2, 0, 0, 0},
                                            {"init", 0, 3, 0, 0, 0}};
    const auto result = findRipple(rows, "seed", body_views, path_views, ".go", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    // The rows stop at the limit while found still gives the full 22.
    ASSERT_EQ(result->rows.size(), kMaxRippleRows);
    EXPECT_EQ(result->found, 22u);  // spaced, both and the 20 callers of startAll
    EXPECT_EQ(path_views[result->rows[0].document], "src/spaced.go");
    EXPECT_EQ(result->rows[0].via, "runMain");
    EXPECT_EQ(path_views[result->rows[1].document], "src/both.go");
    EXPECT_EQ(result->rows[1].via, "runMain");  // the first name wins
    EXPECT_EQ(result->rows[2].via, "startAll");

    // An empty extension lifts the restriction to .go files, so src/other.py joins the 22.
    const auto any = findRipple(rows, "seed", body_views, path_views, "", buildMusterScreen);
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->found, 23u);  // the Python caller too; README.md is no source
}

}  // namespace
}  // namespace prask
