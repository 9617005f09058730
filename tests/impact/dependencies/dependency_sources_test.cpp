#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/languages/language_profile.h"

namespace prask {
namespace {

// The import lines of a body read plainly: every line, trimmed, whose first
// word past the leading bytes is an import keyword.
std::vector<std::string_view> plainImportLines(std::string_view body, const LanguageProfile& language) {
    constexpr std::array<std::string_view, 8> kKeywords = {"use",   "from",   "open",    "with",
                                                           "using", "import", "require", "include"};
    const std::string_view leading = language.preprocessor ? " \t({#" : " \t({";
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < body.size();) {
        const size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = trimBlanks(body.substr(start, end - start));
        start = end + 1;
        const size_t word_start = std::min(line.find_first_not_of(leading), line.size());
        const std::string_view word = line.substr(word_start, line.find_first_of(" \t({", word_start) - word_start);
        if (std::ranges::find(kKeywords, word) != kKeywords.end()) lines.push_back(line);
    }
    return lines;
}

// The line search that looks 64 bytes at a time agrees with the plain one on
// bodies of short and long lines, words and the bytes around them, with or
// without a final line feed.
TEST(DependencySources, ImportLinesAgreeWithThePlainReading) {
    constexpr std::string_view kPieces[] = {"use",  "from", "open", "with", "using", "import", "require", "include",
                                            "used", "u",    "if",   "x",    " ",     "\t",     "(",       "{",
                                            "#",    "\r",   "\n",   "\n",   ";",     "\"a.h\"", "<b.h>",   "fromage",
                                            // Runs of leading bytes across a block's end.
                                            "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", "  ( { # ( { # ( { # ( { #  "};
    std::mt19937 random(57);
    for (int round = 0; round < 3000; ++round) {
        std::string body;
        const size_t pieces = random() % (round % 10 == 0 ? 400 : 40);
        for (size_t i = 0; i < pieces; ++i) body += kPieces[random() % std::size(kPieces)];
        if (round % 7 == 0) body += std::string(60 + random() % 80, 'y');  // a line over a block's end
        for (const char* path : {"a.c", "a.py"}) {
            const LanguageProfile& language = profileOf(path);
            ASSERT_EQ(importLinesOf(body, language), plainImportLines(body, language)) << "round " << round;
        }
    }
}

TEST(DependencySources, MarkupPaths) {
    EXPECT_TRUE(isMarkupPath("web/App.tsx"));
    EXPECT_TRUE(isMarkupPath("a.b/page.svelte"));
    EXPECT_FALSE(isMarkupPath("html"));      // no extension
    EXPECT_FALSE(isMarkupPath("vue.d/x.c"));  // the extension is the base name's
    EXPECT_FALSE(isMarkupPath("x.HTML"));
}

TEST(DependencySources, CandidatesShareProjectAndExtensionNearestFirst) {
    const std::vector<std::string_view> paths = {
        "repo/Cargo.toml",      "repo/svc/Cargo.toml",  "repo/svc/z/far.rs", "repo/svc/main.rs",
        "repo/other.rs",        "repo/svc/readme.md",   "repo/svc/empty.rs", "repo/svc/main_test.rs",
        "repo/svc/mainly.rs",   "else/x.rs"};
    const std::vector<std::string_view> bodies = {"", "", "x", "x", "x", "x", "", "x", "x", "x"};
    std::vector<std::string_view> roots = projectRoots(paths, "repo/svc/main.rs");
    EXPECT_EQ(roots, (std::vector<std::string_view>{"repo/svc/", "repo/"}));
    EXPECT_TRUE(projectRoots(paths, "elsewhere/a.rs").empty());
    const CandidateFilter filter = candidateFilter(roots.back(), "repo/svc/main.rs");
    const NearestOrder order(paths, 3, roots, {});
    // The seed first, then its own project's files nearest by folders (test
    // files after the rest), then the enclosing project's.
    EXPECT_EQ(dependencyCandidates(bodies, paths, filter, order), (std::vector<uint32_t>{3, 8, 2, 7, 4}));
}

// A Go package is its folder; the kernel's tools/ holds copies, searched only for a seed inside it.
TEST(DependencySources, CandidatesOfAPackageAndOutsideCopies) {
    const std::vector<std::string_view> paths = {"m/go.mod", "m/a/x.go", "m/a/y_test.go", "m/a/b/z.go", "m/c.go"};
    const std::vector<std::string_view> bodies = {"", "x", "x", "x", "x"};
    const std::vector<std::string_view> roots = projectRoots(paths, "m/a/x.go");
    EXPECT_EQ(dependencyCandidates(bodies, paths, candidateFilter(roots.back(), "m/a/x.go"),
                                   NearestOrder(paths, 1, roots, {})),
              (std::vector<uint32_t>{1, 2}));

    const std::vector<std::string_view> c_paths = {"kernel/a.c", "tools/include/linux/list.h",
                                                   "arch/x86/boot/string.h", "include/linux/list.h",
                                                   "tools/perf/util.c"};
    const std::vector<std::string_view> c_bodies = {"x", "x", "x", "x", "x"};
    EXPECT_EQ(dependencyCandidates(c_bodies, c_paths, candidateFilter("", "kernel/a.c"),
                                   NearestOrder(c_paths, 0, {}, {})),
              (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(dependencyCandidates(c_bodies, c_paths, candidateFilter("", "tools/perf/util.c"),
                                   NearestOrder(c_paths, 4, {}, {})).size(),
              5u);
}

// A copy folder is a run of whole folders anywhere in the path, '*' any one.
TEST(DependencySources, InFolders) {
    const std::vector<std::string_view> folders = {"tools", "arch/*/boot"};
    const std::pair<std::string_view, bool> cases[] = {
        {"tools/perf/util.c", true},     {"a/tools/b.c", true},       {"tools.c", false},
        {"tools", false},                {"my_tools/b.c", false},     {"arch/x86/boot/a.h", true},
        {"x/arch/arm/boot/c/d.h", true}, {"arch/boot/a.h", false},    {"arch/x86/bootx/a.h", false},
        {"arch/x86/boot", false},        {"arch/arch/x/boot/a", true}, {"", false},
    };
    for (const auto& [path, in] : cases) EXPECT_EQ(inFolders(path, folders), in) << path;
    EXPECT_FALSE(inFolders("tools/a.c", {}));
}

// Nearest by folders: the seed's folder, its sub-folders nearest first, then
// the parent's; a file the seed's file includes or imports before all; a
// marker at the top of the roots makes the top a root too.
TEST(DependencySources, NearestByFoldersIncludedFirst) {
    const std::vector<std::string_view> paths = {
        "CMakeLists.txt", "proj/CMakeLists.txt", "proj/src/seed.c", "proj/src/a/b/c/far.c", "proj/src/zz_near.c",
        "proj/src/b/x.c", "proj/src/zz1.c",      "proj/gold.h",     "proj/dwp.h",           "proj/src/sub/dwp.h",
        "top.c"};
    const std::vector<std::string_view> roots = projectRoots(paths, "proj/src/seed.c");
    EXPECT_EQ(roots, (std::vector<std::string_view>{"proj/", ""}));
    const std::vector<std::string> targets =
        importedTargets("#include \"../gold.h\"\n#include <stdio.h>\nint x;\n", profileOf("a.c"));
    EXPECT_EQ(targets, (std::vector<std::string>{"../gold.h", "stdio.h"}));
    const NearestOrder order(paths, 2, roots, targets);
    std::vector<uint32_t> documents = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    order.sort(documents);
    EXPECT_EQ(documents, (std::vector<uint32_t>{2, 7, 4, 6, 5, 9, 3, 8, 10}));

    EXPECT_TRUE(namesPath("fmt", "src/x/y.go", "src/fmt/print.go"));  // a Go package
    EXPECT_TRUE(namesPath("pkg/util", "a/b.py", "lib/pkg/util.py"));  // from pkg.util import f
    EXPECT_TRUE(namesPath("./a", "web/seed.js", "web/a.js"));
    EXPECT_FALSE(namesPath("a.h", "x/seed.c", "x/ba.h"));
    EXPECT_EQ(importedTargets("from pkg.util import parse\nimport os\nfrom . import tools\n", profileOf("a.ex")),
              (std::vector<std::string>{"pkg/util", "os"}));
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
    EXPECT_EQ(importLines(body, names, defaultProfile()),
              (std::vector<std::string_view>{"from pkg.util import parse, render", "from pkg.util import parse, render",
                                             "use crate::parse::helper;", "import(\"fmt\")", ""}));
    // C's directives import; '#' opens no comment there.
    const std::vector<std::string_view> headers = {"gfp", "list"};
    EXPECT_EQ(importLines("#include <linux/gfp.h>\n# include \"list.h\"\n", headers, profileOf("a.c")),
              (std::vector<std::string_view>{"#include <linux/gfp.h>", "# include \"list.h\""}));
    const std::string_view line = "from pkg.util import parse";
    EXPECT_EQ(importScore(line, "src/pkg/util/parse.py"), 3);
    EXPECT_EQ(importScore(line, "src/pkg-util.py"), 2);
    EXPECT_EQ(importScore(line, "src/import/from.py"), 0);  // keywords never count
    EXPECT_EQ(importScore("use pkg.pkg.x", "pkg/a.rs"), 2);
    // A quoted path's extension names no part of the path: an `.mjs` import of `compile.mts`.
    const std::string_view esm = "} from \"../compile.mjs\";";
    EXPECT_EQ(importScore(esm, "dist/core/compile.mjs"), 1);
    EXPECT_EQ(importScore(esm, "src/core/compile.mts"), 1);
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
    EXPECT_EQ(firstDefinitionLine(first, profileOf("a.ex"), "run", true), 2u);  // the string no longer counts
    EXPECT_EQ(firstDefinitionLine(first, profileOf("a.ex"), "walk", false), 0u);
}

}  // namespace
}  // namespace prask
