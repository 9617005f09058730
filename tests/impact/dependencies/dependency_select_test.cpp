/*
 * Checks how name searches are narrowed to one definition and then turned into dependency rows.
 * The first test feeds hits one by one to `record`, whose result tells whether the search is
 * settled. The others skip that step: they build finished searches by hand and pass them to
 * `selectDependencies` with the used names, the paths and the masked bodies, the last argument
 * being the seed's index in `paths`.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/dependencies/dependency_select.h"

namespace prask {
namespace {

DefinitionHit at(uint32_t document, uint32_t line, std::string_view text = "def name():") {
    return {text, document, line, true};
}

// Sets the state directly, so a definer count needs no matching run of `record` calls;
// `import_score` keeps its default.
NameSearch searchOf(const DefinitionHit& hit, uint16_t definer_count, std::string_view import_line = {}) {
    NameSearch search;
    search.import_line = import_line;
    search.hit = hit;
    search.definer_count = definer_count;
    return search;
}

TEST(DependencySelect, RecordKeepsTheFirstUnlessAnImportPrefersAnother) {
    NameSearch plain;
    EXPECT_FALSE(plain.record(at(1, 3), "a/x.py", false));
    EXPECT_FALSE(plain.record(at(2, 4), "a/y.py", false));
    EXPECT_FALSE(plain.record(at(3, 5), "a/z.py", false));
    EXPECT_EQ(plain.hit.document, 1u);
    EXPECT_TRUE(plain.record(at(4, 6), "a/w.py", false));  // the fourth definer settles it
    EXPECT_EQ(plain.definer_count, 4);

    NameSearch imported;
    imported.import_line = "from pkg.util import parse";
    EXPECT_FALSE(imported.record(at(1, 1), "src/pkg/other.py", false));
    EXPECT_FALSE(imported.record(at(2, 1), "lib/pkg/misc.py", false));  // equal score keeps the earlier
    EXPECT_EQ(imported.hit.document, 1u);
    // Both `pkg` and `util` from the import line occur in this path, giving 2; the two earlier
    // paths share only `pkg`, so this later hit replaces the first.
    EXPECT_FALSE(imported.record(at(3, 9), "src/pkg/util.py", false));
    EXPECT_EQ(imported.hit.document, 3u);
    EXPECT_EQ(imported.import_score, 2);
    EXPECT_FALSE(imported.record(at(4, 1), "x.py", false));  // an import keeps searching past 4
    EXPECT_TRUE(imported.record(at(0, 2), "seed.py", true));
    EXPECT_EQ(imported.hit.document, 3u);  // the seed file settles, but scores still decide
}

TEST(DependencySelect, TrustedDefinitionsAliasesAndMembers) {
    const std::vector<std::string_view> paths = {"app/main.js", "app/lib/helper.js", "app/a.js", "app/b.js"};
    const std::vector<std::string_view> bodies = {
        "function seed(x) {\n  x.run()\n}\nfunction run() {}\n",
        "// helpers\nfunction assist() {}\n", "", ""};
    Arena arena;
    MaskedDocuments documents(arena, bodies, paths, false);
    const std::vector<UsedName> used = {
        {"common", "", Reach::Bare},   {"fewer", "", Reach::Bare},       {"mine", "", Reach::Bare},
        {"assist", "helper", Reach::Module}, {"helper", "", Reach::Bare}, {"lodash", "", Reach::Bare},
        {"run", "x", Reach::Receiver},  {"walk", "x", Reach::Receiver},   {"nothing", "other", Reach::Module},
    };
    // Nine names but five searches: only the `Reach::Bare` names have one, paired in order
    // (common, fewer, mine, helper, lodash). Adding or moving a bare name above means shifting
    // these too.
    std::vector<NameSearch> searches(5);
    searches[0] = searchOf(at(2, 1), 4);                // no import: too common
    searches[1] = searchOf(at(3, 2), 3);                // the nearest of three
    searches[2] = searchOf(at(0, 7), 5);                // the seed's own file
    searches[3] = searchOf(at(0, 1, "const helper = require('./lib/helper.js')"), 1);
    searches[4] = searchOf(at(0, 2, "import lodash from 'lodash'"), 1);  // outside the corpus
    const auto result = selectDependencies(arena, used, searches, paths, documents, 0);
    ASSERT_TRUE(result.has_value());
    std::vector<std::string> rows;
    for (const DependencyRow& row : result->rows) {
        rows.push_back(std::string(row.name) + "@" + std::to_string(row.document) + ":" + std::to_string(row.line));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"fewer@3:2", "mine@0:7", "helper.assist@1:2", "helper@0:1",
                                              "x.run@0:4"}));
    EXPECT_EQ(result->found, 5u);
}

TEST(DependencySelect, TwentyFiveResultsGiveTwentyFourRows) {
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) names.push_back("name" + std::to_string(i));
    std::vector<UsedName> used;
    std::vector<NameSearch> searches;
    for (const std::string& name : names) {
        used.push_back({name, "", Reach::Bare});
        searches.push_back(searchOf(at(0, 1), 1));
    }
    const std::vector<std::string_view> paths = {"a.py"};
    const std::vector<std::string_view> bodies = {"x"};
    Arena arena;
    MaskedDocuments documents(arena, bodies, paths, false);
    const auto result = selectDependencies(arena, used, searches, paths, documents, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rows.size(), kMaxDependencyRows);
    // Rows are cut from the end, so index 23 is the last kept, while `found` still counts the one
    // dropped.
    EXPECT_EQ(result->rows.back().name, "name23");
    EXPECT_EQ(result->found, 25u);
}

}  // namespace
}  // namespace prask
