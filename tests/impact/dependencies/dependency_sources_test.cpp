#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/dependencies/dependency_sources.h"

namespace prask {
namespace {

TEST(DependencySources, MarkupPaths) {
    EXPECT_TRUE(isMarkupPath("web/App.tsx"));
    EXPECT_TRUE(isMarkupPath("a.b/page.svelte"));
    EXPECT_FALSE(isMarkupPath("html"));      // no extension
    EXPECT_FALSE(isMarkupPath("vue.d/x.c"));  // the extension is the base name's
    EXPECT_FALSE(isMarkupPath("x.HTML"));
}

TEST(DependencySources, CandidatesShareProjectAndExtensionNearestFirst) {
    const std::vector<std::string_view> paths = {
        "repo/go.mod",          "repo/svc/go.mod",      "repo/svc/z/far.go", "repo/svc/main.go",
        "repo/other.go",        "repo/svc/readme.md",   "repo/svc/empty.go", "repo/svc/main_test.go",
        "repo/svc/mainly.go"};
    const std::vector<std::string_view> bodies = {"", "", "x", "x", "x", "x", "", "x", "x"};
    EXPECT_EQ(projectRoot(paths, "repo/svc/main.go"), "repo/svc/");
    EXPECT_EQ(projectRoot(paths, "elsewhere/a.go"), "");
    // The seed first, then by common prefix with it; test files after the rest.
    EXPECT_EQ(dependencyCandidates(bodies, paths, 3), (std::vector<uint32_t>{3, 8, 2, 7}));
}

TEST(DependencySources, ImportLinesAndScores) {
    const std::string_view body =
        "package main\n"
        "  from pkg.util import parse, render\n"
        "import(\"fmt\")\n"
        "# import nothing\n"
        "importer helper\n"
        "use crate::parse::helper;\n";
    const std::vector<std::string_view> names = {"parse", "render", "helper", "fmt", "nothing"};
    EXPECT_EQ(importLines(body, names, SourceLanguage::Other),
              (std::vector<std::string_view>{"from pkg.util import parse, render", "from pkg.util import parse, render",
                                             "use crate::parse::helper;", "import(\"fmt\")", ""}));
    // C's directives import; '#' opens no comment there.
    const std::vector<std::string_view> headers = {"gfp", "list"};
    EXPECT_EQ(importLines("#include <linux/gfp.h>\n# include \"list.h\"\n", headers, SourceLanguage::C),
              (std::vector<std::string_view>{"#include <linux/gfp.h>", "# include \"list.h\""}));
    const std::string_view line = "from pkg.util import parse";
    EXPECT_EQ(importScore(line, "src/pkg/util/parse.py"), 3);
    EXPECT_EQ(importScore(line, "src/pkg-util.py"), 2);
    EXPECT_EQ(importScore(line, "src/import/from.py"), 0);  // keywords never count
    EXPECT_EQ(importScore("use pkg.pkg.x", "pkg/a.rs"), 2);
}

TEST(DependencySources, QuotedImportPaths) {
    EXPECT_EQ(quotedImportPath("const helper = require('./lib/helper')"), "./lib/helper");
    EXPECT_EQ(quotedImportPath("import \"fmt\""), "fmt");
    EXPECT_EQ(quotedImportPath("x = 'imports are elsewhere'"), std::nullopt);
    EXPECT_EQ(quotedImportPath("import \"open"), std::nullopt);
    EXPECT_EQ(quotedImportPath("use"), std::nullopt);  // a word at the end, no quote

    EXPECT_EQ(resolveImportPath("src/app/main.js", "./lib//helper.js"), "src/app/lib/helper.js");
    EXPECT_EQ(resolveImportPath("src/app/main.js", "../../util.js"), "util.js");
    EXPECT_EQ(resolveImportPath("src/main.js", "../../util.js"), std::nullopt);
    EXPECT_EQ(resolveImportPath("main.js", "."), std::nullopt);
    EXPECT_EQ(resolveImportPath("main.js", std::string(1100, 'a')), std::nullopt);
}

TEST(DependencySources, MaskedDocumentsAreMadeOnce) {
    Arena arena;
    const std::vector<std::string_view> bodies = {"x = \"def run\"\ndef run():\n"};
    const std::vector<std::string_view> paths = {"a.py"};
    MaskedDocuments documents(arena, bodies, paths, false);
    const std::string_view first = documents.masked(0);
    EXPECT_EQ(first.data(), documents.masked(0).data());
    EXPECT_EQ(firstDefinitionLine(first, SourceLanguage::Script, "run"), 2u);  // the string no longer counts
    EXPECT_EQ(firstDefinitionLine(first, SourceLanguage::Script, "walk"), 0u);
}

}  // namespace
}  // namespace prask
