#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "impact/analyze_symbol.h"
#include "impact/dependencies/dependency_scan.h"
#include "impact/dependencies/muster_screen.h"
#include "impact/units/unit_name.h"

namespace prask {
namespace {

struct TestCorpus {
    std::deque<std::string> texts;
    std::vector<std::string_view> paths;
    std::vector<std::string_view> bodies;

    void add(std::string_view path, std::string body) {
        paths.push_back(texts.emplace_back(path));
        bodies.push_back(texts.emplace_back(std::move(body)));
    }
    ImpactReport analyze(std::string_view symbol) const {
        Result<ImpactReport> report = analyzeSymbol(bodies, paths, symbol);
        EXPECT_TRUE(report.has_value());
        return std::move(*report);
    }
};

constexpr std::string_view kNoDefinition =
    "no definition site found \xE2\x80\x94 the symbol may be external, declared outside the searched roots, or a "
    "partial name";
constexpr std::string_view kShort = "short/common name \xE2\x80\x94 dependents may be broad; prefer a qualified form";

// The dependency rows ("name path:line") of one walk nearest first from the
// seed, the first `seed_text` bytes of the corpus's first file; the analysis
// on each count of `workers` gives the same rows and count.
std::vector<std::string> walkRowsTheWorkersGive(const TestCorpus& corpus, size_t seed_text,
                                                std::initializer_list<size_t> workers) {
    auto rows = [&](std::span<const DependencyRow> found) {
        std::vector<std::string> out;
        for (const DependencyRow& row : found) {
            out.push_back(std::string(row.name) + " " + std::string(corpus.paths[row.document]) + ":" +
                          std::to_string(row.line));
        }
        return out;
    };
    Arena arena;
    const auto walk = findDependencies(arena, corpus.bodies, corpus.paths, 0, corpus.bodies[0].substr(0, seed_text),
                                       "seed", buildMusterScreen);
    EXPECT_TRUE(walk.has_value());
    if (!walk) return {};
    for (const size_t count : workers) {
        const Result<ImpactReport> report = analyzeSymbol(corpus.bodies, corpus.paths, "seed", count);
        EXPECT_TRUE(report.has_value());
        if (!report) continue;
        EXPECT_EQ(rows(report->dependencies), rows(walk->rows)) << count << " workers";
        EXPECT_EQ(report->dependencies_found, walk->found) << count << " workers";
    }
    return rows(walk->rows);
}

TEST(AnalyzeSymbol, RoutesHitsBySpanAndFile) {
    TestCorpus corpus;
    corpus.add("gen/api.pb.go", "func compute(x int) int {\n\treturn x\n}\n");
    corpus.add("src/calc.go",
               "// compute adds.\n"
               "func compute(x int) int {\n"
               "\treturn x\n"
               "}\n"
               "func runAll() {\n"
               "\tcompute(1); compute(2)\n"
               "\tlog(\"compute\")\n"
               "}\n"
               "var s = \"compute\"\n");
    corpus.add("README.md", "Call compute.\nAlso compute, compute.\n");
    corpus.add("src/other.go", "var computed = precompute_all\n");
    const ImpactReport report = corpus.analyze("compute");

    EXPECT_EQ(report.files, 4u);
    EXPECT_EQ(report.files_with_symbol, 4u);
    EXPECT_EQ(report.kind, SymbolKind::Function);
    EXPECT_FALSE(report.short_name);
    ASSERT_EQ(report.definition_sites.size(), 2u);  // authored first
    EXPECT_EQ(report.definition_sites[0].document, 1u);
    EXPECT_EQ(report.definition_sites[0].line, 2u);
    EXPECT_EQ(report.definition_sites[0].generated, 0);
    EXPECT_EQ(report.definition_sites[1].document, 0u);
    EXPECT_EQ(report.definition_sites[1].generated, 1);

    // One row for the unit's first use; the string on line 7 lies in the same
    // unit. The string on line 9 is outside any unit.
    ASSERT_EQ(report.dependents.size(), 2u);
    EXPECT_EQ(report.dependents[0].unit, "runAll");
    EXPECT_EQ(report.dependents[0].line, 6u);
    EXPECT_EQ(report.dependents[0].str, 0);
    EXPECT_EQ(report.dependents[1].unit, "");
    EXPECT_EQ(report.dependents[1].line, 9u);
    EXPECT_EQ(report.dependents[1].str, 1);
    EXPECT_EQ(report.dependents_found, 2u);

    // Comment rows: one per line; every hit counts.
    ASSERT_EQ(report.comments.size(), 3u);
    EXPECT_EQ(report.comments[0].text, "// compute adds.");
    EXPECT_EQ(report.comments[1].text, "Call compute.");
    EXPECT_EQ(report.comments[2].text, "Also compute, compute.");
    EXPECT_EQ(report.comments[2].line, 2u);
    EXPECT_EQ(report.comments_found, 4u);
    EXPECT_EQ(report.omitted, 1u);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(report.symbol, "compute");
}

TEST(AnalyzeSymbol, NoDefinitionAndShortName) {
    TestCorpus corpus;
    corpus.add("a.py", "x = get(1)\n");
    const ImpactReport report = corpus.analyze("get");
    EXPECT_TRUE(report.short_name);
    EXPECT_EQ(report.kind, SymbolKind::Unknown);
    EXPECT_EQ(report.notes, (std::vector<std::string_view>{kShort, kNoDefinition}));
    EXPECT_TRUE(report.twins.empty());

    EXPECT_TRUE(corpus.analyze("items").notes == std::vector<std::string_view>{kNoDefinition});
    EXPECT_TRUE(corpus.analyze("init").short_name);
    EXPECT_TRUE(corpus.analyze("ab").short_name);
    EXPECT_FALSE(corpus.analyze("abc").short_name);
}

// A C function with its brace below its signature is a function whose body
// is searched for dependencies; a label of its name inside another function
// is no definition, and neither is a declaration of a variable of a type.
TEST(AnalyzeSymbol, CFunctionsAndLabels) {
    TestCorpus corpus;
    corpus.add("lib/free.c",
               "void release(void *p)\n"
               "{\n"
               "\tif (p)\n"
               "\t\tdrop_page(p);\n"
               "}\n"
               "static void drop_page(void *p)\n"
               "{\n"
               "}\n");
    corpus.add("lib/user.c",
               "int user(void)\n"
               "{\n"
               "\tstruct node *n = grab();\n"
               "release:\n"
               "\trelease(n); /* release: frees */\n"
               "\tgoto release;\n"
               "}\n");
    const ImpactReport report = corpus.analyze("release");
    EXPECT_EQ(report.kind, SymbolKind::Function);
    ASSERT_EQ(report.definition_sites.size(), 1u);
    EXPECT_EQ(report.definition_sites[0].line, 1u);
    ASSERT_EQ(report.dependencies.size(), 1u);
    EXPECT_EQ(report.dependencies[0].name, "drop_page");
    EXPECT_EQ(report.dependencies[0].line, 6u);
    ASSERT_EQ(report.dependents.size(), 1u);  // the label, the call and the goto share their unit
    EXPECT_EQ(report.dependents[0].line, 4u);
    EXPECT_EQ(report.dependents[0].unit, "user");
    EXPECT_EQ(report.dependents[0].def, 0);

    EXPECT_TRUE(corpus.analyze("node").definition_sites.empty());
}

// A macro of the name is a definition site too, but a function's body, when
// one is defined, is the one whose dependencies are searched.
TEST(AnalyzeSymbol, MacroShimYieldsToTheFunction) {
    TestCorpus corpus;
    corpus.add("lib/shim.c", "#define release(p) free_one(p)\n");
    corpus.add("mm/free.c",
               "void release(void *p)\n"
               "{\n"
               "\tdrop_page(p);\n"
               "}\n"
               "static void drop_page(void *p)\n"
               "{\n"
               "}\n"
               "void free_one(void *p)\n"
               "{\n"
               "}\n");
    const ImpactReport report = corpus.analyze("release");
    EXPECT_EQ(report.kind, SymbolKind::Function);
    ASSERT_EQ(report.definition_sites.size(), 2u);
    ASSERT_EQ(report.dependencies.size(), 1u);
    EXPECT_EQ(report.dependencies[0].name, "drop_page");
}

// A tree whose candidate files outweigh what the calling thread searches
// alone: the workers search the far ones, and the rows are those of one
// walk nearest first (the names settled in the seed's file and those found in
// four files dropped; a name defined once, far away, kept).
TEST(AnalyzeSymbol, FarDependencyCandidatesGiveTheRowsOfOneWalk) {
    TestCorpus corpus;
    const std::string seed_file =
        "int seed(int n)\n"
        "{\n"
        "\treturn near_helper(n) + far_helper(n) + common_helper(n) + nowhere_helper(n);\n"
        "}\n"
        "static int near_helper(int n)\n"
        "{\n"
        "\treturn n;\n"
        "}\n";
    corpus.add("a/seed.c", seed_file);
    const std::string filler = "/* " + std::string(8000, 'x') + " */\nint filler_value;\n";
    for (int i = 0; i < 400; ++i) {
        std::string body = filler;
        if (i % 90 == 5) body += "int common_helper(int n)\n{\n\treturn n;\n}\n";
        if (i == 399) body += "int far_helper(int n)\n{\n\treturn n;\n}\n";
        corpus.add("z/" + std::to_string(1000 + i) + ".c", body);
    }
    EXPECT_EQ(walkRowsTheWorkersGive(corpus, 99, {1, 8}),
              (std::vector<std::string>{"near_helper a/seed.c:5", "far_helper z/1399.c:3"}));
}

// Generated trees, each searched by one walk nearest first and by the
// workers, who skip the names settled before a file is recorded: the rows
// and the count agree. Names are defined in a few files or many (settled at
// the fourth), in the seed's own file, in a copy folder and in tests, and
// used in many more files without being defined there.
TEST(AnalyzeSymbol, WorkersSkippingSettledNamesGiveTheRowsOfOneWalk) {
    const std::vector<std::string> folders = {"a/", "a/b/", "c/", "c/d/e/", "tools/x/", "tests/", "z/", "z/y/"};
    for (uint32_t tree = 0; tree < 24; ++tree) {
        std::mt19937 random(tree);
        auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
        const size_t names = 2 + below(6);
        // Odd names are variables, even ones functions.
        auto name = [](size_t k) { return (k % 2 ? "shared_value" : "helper") + std::to_string(k); };
        std::string seed_file = "int seed(int n)\n{\n\treturn 0";
        for (size_t k = 0; k < names; ++k) seed_file += " + " + name(k) + (k % 2 ? "" : "(n)");
        seed_file += ";\n}\n";
        const size_t seed_text = seed_file.size();
        if (below(3) == 0) seed_file += "static int helper0(int n)\n{\n\treturn n;\n}\n";
        TestCorpus corpus;
        corpus.add("a/seed.c", seed_file);
        const size_t files = 20 + below(120);
        for (size_t i = 0; i < files; ++i) {
            std::string body = "int user" + std::to_string(i) + "(void)\n{\n";
            for (size_t k = 0; k < names; ++k) {
                if (below(2) == 0) body += k % 2 ? "\tfill(" + name(k) + ",\n\t     0);\n" : "\t" + name(k) + "(1);\n";
            }
            body += "\treturn 0;\n}\n";
            for (size_t k = 0; k < names; ++k) {
                // Some names are rare, others defined in most files.
                if (below(k < 2 ? 40 : 6) != 0) continue;
                body += "int " + name(k) + (k % 2 ? ";\n" : "(int n)\n{\n\treturn n;\n}\n");
            }
            corpus.add(folders[below(folders.size())] + "f" + std::to_string(i) + ".c", body);
        }
        SCOPED_TRACE("tree " + std::to_string(tree));
        walkRowsTheWorkersGive(corpus, seed_text, {1, 2, 8});
    }
}

// The body whose dependencies are listed is an authored one, though a
// testdata copy comes first by path; nested build folders are one project,
// so a name defined beside the seed's folder is found; and a file that only
// defines a unit of the same name as a dependent's is no second hop.
TEST(AnalyzeSymbol, AuthoredBodyNestedProjectsAndCallsOnly) {
    TestCorpus corpus;
    corpus.add("CMakeLists.txt", "project(x)\n");
    corpus.add("a/CMakeLists.txt", "add_library(a a.cpp)\n");
    corpus.add("a/testdata/copy.cpp", "int seedfn(int x) {\n    return 0;\n}\n");
    corpus.add("a/x.cpp",
               "#include \"../b/b.h\"\n"
               "int seedfn(int x) {\n"
               "    return helperB(x) + kLimit;\n"
               "}\n");
    corpus.add("b/CMakeLists.txt", "add_library(b b.cpp)\n");
    corpus.add("b/b.cpp", "int helperB(int y) {\n    return y;\n}\nint userfn(int z) {\n    return seedfn(z);\n}\n");
    corpus.add("b/b.h", "int helperB(int y);\nconst int kLimit = 4;\n");
    corpus.add("c/c.cpp", "static int userfn(int z)\n{\n    return z;\n}\n");
    corpus.add("d/d.cpp", "int main() {\n    return userfn(1);\n}\n");
    for (size_t workers : {1, 4}) {
        const Result<ImpactReport> report = analyzeSymbol(corpus.bodies, corpus.paths, "seedfn", workers);
        ASSERT_TRUE(report.has_value());
        std::vector<std::string> rows;
        for (const DependencyRow& row : report->dependencies) {
            rows.push_back(std::string(row.name) + " " + std::string(corpus.paths[row.document]) + ":" +
                           std::to_string(row.line));
        }
        EXPECT_EQ(rows, (std::vector<std::string>{"helperB b/b.cpp:1", "kLimit b/b.h:2"})) << workers;
        ASSERT_EQ(report->ripple.size(), 1u) << workers;
        EXPECT_EQ(corpus.paths[report->ripple[0].document], "d/d.cpp");
        EXPECT_EQ(report->ripple[0].via, "userfn");
    }
}

// A decorator above a definition is no header: the unit is named by its def.
TEST(AnalyzeSymbol, DecoratedUnitName) {
    TestCorpus corpus;
    corpus.add("app.py",
               "@app.route(\"/x\")\n"
               "def handler():\n"
               "    return lookup_user(1)\n");
    const ImpactReport report = corpus.analyze("lookup_user");
    ASSERT_EQ(report.dependents.size(), 1u);
    EXPECT_EQ(report.dependents[0].unit, "handler");
}

// Ruby, shell, PHP and TypeScript as their users write them: the seed's
// form, one seed, and each dependent's unit.
TEST(AnalyzeSymbol, RubyShellPhpAndTypeScriptTrees) {
    auto units = [](const ImpactReport& report) {
        std::vector<std::pair<uint32_t, std::string>> rows;
        for (const DependentRow& row : report.dependents) rows.emplace_back(row.line, std::string(row.unit));
        return rows;
    };
    using Rows = std::vector<std::pair<uint32_t, std::string>>;
    TestCorpus ruby;
    ruby.add("recorder.rb",
             "class Recorder < Base\n"
             "  def self.build(n)\n"
             "    Recorder.new(n)\n"
             "  end\n"
             "\n"
             "  private def hidden(x)\n"
             "    group(x) { |e| Recorder.store(e) }\n"
             "  end\n"
             "end\n");
    ImpactReport report = ruby.analyze("Recorder");
    ASSERT_EQ(report.definition_sites.size(), 1u);
    EXPECT_EQ(report.definition_sites[0].line, 1u);
    EXPECT_EQ(report.kind, SymbolKind::Type);
    EXPECT_EQ(units(report), (Rows{{3, "build"}, {7, "hidden"}}));
    EXPECT_TRUE(ruby.analyze("group").definition_sites.empty());

    TestCorpus shell;
    shell.add("lib.sh",
              "target () { echo \"$1\"; }\n"
              "user () {\n"
              "  target a\n"
              "}\n"
              "target e\n"
              "complete -F target x\n");
    report = shell.analyze("target");
    ASSERT_EQ(report.definition_sites.size(), 1u);
    EXPECT_EQ(report.definition_sites[0].line, 1u);
    EXPECT_EQ(units(report), (Rows{{3, "user"}, {5, ""}, {6, ""}}));

    TestCorpus php;
    php.add("run.php",
            "<?php\n"
            "class Runner\n"
            "{\n"
            "    public function run($items)\n"
            "    {\n"
            "        foreach ($items as $item) {\n"
            "            helper($item);\n"
            "        }\n"
            "    }\n"
            "    public function other($items)\n"
            "    {\n"
            "        if ($items) {\n"
            "        } elseif (count($items) > 2) {\n"
            "            helper(2);\n"
            "        }\n"
            "    }\n"
            "}\n");
    EXPECT_EQ(units(php.analyze("helper")), (Rows{{7, "run"}, {14, "other"}}));

    TestCorpus ts;
    ts.add("map.ts",
           "export function map<T, R>(project: (value: T) => R) {\n"
           "  return operate((source, subscriber) => {\n"
           "    helper(source);\n"
           "  });\n"
           "}\n"
           "describe('map', () => {\n"
           "  helper(1);\n"
           "});\n");
    // A callback that no named function holds is no unit either.
    EXPECT_EQ(units(ts.analyze("helper")), (Rows{{3, "map"}, {7, ""}}));
}

// A shell function's dependencies: a variable another script sets at file
// scope is one; a name inside an option, another hyphenated word or a case
// pattern is none, nor the builtin `command`; a case pattern's `{)` leaves
// the body around it open to its end, where an assignment stays the
// function's own.
TEST(AnalyzeSymbol, ShellDependencies) {
    TestCorpus shell;
    shell.add("set.sh", "root=/\nformat=x\nprefix=p\ncommand=\n");
    shell.add("alias.sh",
              "aliased () {\n"
              "  case $w in\n"
              "  {) : skip ;;\n"
              "  esac\n"
              "  found=1\n"
              "}\n");
    shell.add("use.sh",
              "complete_root () {\n"
              "  case $prev in --root) return ;; esac\n"
              "  case $cur in\n"
              "    dump | root) return ;;\n"
              "  esac\n"
              "  git check-ref-format \"$1\" && echo $prefix-$found ${words[cword-1]}\n"
              "  command sed -n p\n"
              "}\n");
    const ImpactReport report = shell.analyze("complete_root");
    std::vector<std::pair<std::string, uint32_t>> rows;
    for (const DependencyRow& row : report.dependencies) rows.emplace_back(std::string(row.name), row.line);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, uint32_t>>{{"prefix", 3}}));
    EXPECT_TRUE(shell.analyze("found").definition_sites.empty());
}

// A PHP method's `$name = ...` is its own local, also after a here-document
// whose text reads like markup (`<info>php x</info>`): no dependency of
// another file's function.
TEST(AnalyzeSymbol, PhpLocalsAfterHereDocument) {
    TestCorpus php;
    php.add("archive.php",
            "<?php\n"
            "class ArchiveCommand\n"
            "{\n"
            "    protected function configure()\n"
            "    {\n"
            "        $this->setHelp(\n"
            "            <<<EOT\n"
            "<info>php composer.phar archive [--dir=/foo]</info>\n"
            "EOT\n"
            "        );\n"
            "    }\n"
            "    protected function select($version)\n"
            "    {\n"
            "        $constraint = parse($version);\n"
            "    }\n"
            "}\n");
    php.add("links.php",
            "<?php\n"
            "function links($config)\n"
            "{\n"
            "    return check($constraint);\n"
            "}\n");
    EXPECT_TRUE(php.analyze("links").dependencies.empty());
}

// A function written on one line, and a GNU style body alone under its
// signature, are units: of the rows of their uses, and of the seed's own
// dependencies.
TEST(AnalyzeSymbol, OneLineFunctions) {
    TestCorpus corpus;
    corpus.add("o.c",
               "#include <stdio.h>\n"
               "\n"
               "int helper(void) { return 1; }\n"
               "int one(void) { return helper(); }\n"
               "int\n"
               "two (void)\n"
               "{ return helper (); }\n");
    const ImpactReport uses = corpus.analyze("helper");
    ASSERT_EQ(uses.dependents.size(), 2u);
    EXPECT_EQ(uses.dependents[0].line, 4u);
    EXPECT_EQ(uses.dependents[0].unit, "one");
    EXPECT_EQ(uses.dependents[1].line, 7u);
    EXPECT_EQ(uses.dependents[1].unit, "two");
    for (std::string_view seed : {"one", "two"}) {
        const ImpactReport report = corpus.analyze(seed);
        ASSERT_EQ(report.dependencies.size(), 1u) << seed;
        EXPECT_EQ(report.dependencies[0].name, "helper");
        EXPECT_EQ(report.dependencies[0].line, 3u);
    }
}

// The seed a user asks for comes first: a definition at file scope or in a
// type (a local in a function is none where one exists), before an import's
// alias, and in authored files before test files; a definition's own line is
// a `def` row.
TEST(AnalyzeSymbol, SeedOrderAndDefinitionRows) {
    TestCorpus corpus;
    corpus.add("a/a_test.go", "package a\n\nfunc TestBool(t *testing.T) {\n\tboolType := 4\n\t_ = boolType\n}\n");
    corpus.add("a/b.go", "package a\n\ntype boolType struct{}\n");
    corpus.add("app.js", "const Widget = require('./widget')\nWidget.make()\n");
    corpus.add("tests/util.rs", "fn clamp(x: u32) -> u32 {\n    x\n}\n");
    corpus.add("util/ord.rs", "pub trait Ord {\n    fn clamp(self, a: u32) -> u32 {\n        a\n    }\n}\n");
    corpus.add("widget.js", "class Widget {\n}\nmodule.exports = Widget\n");
    corpus.add("q.cpp", "Queue::Queue(int size)\n{\n}\n");
    struct Case {
        std::string_view symbol;
        std::string_view first_path;
        uint32_t first_line;
    };
    EXPECT_EQ(corpus.analyze("boolType").definition_sites.size(), 1u);
    for (const Case& c : {Case{"boolType", "a/b.go", 3}, Case{"Widget", "widget.js", 1}, Case{"clamp", "util/ord.rs", 2}}) {
        const ImpactReport report = corpus.analyze(c.symbol);
        ASSERT_GE(report.definition_sites.size(), 1u) << c.symbol;
        EXPECT_EQ(corpus.paths[report.definition_sites[0].document], c.first_path) << c.symbol;
        EXPECT_EQ(report.definition_sites[0].line, c.first_line) << c.symbol;
    }
    // Of two functions on one line, each seeds its own body.
    corpus.add("two.c", "int helper(void) { return 1; }\nint a1(void) { return 0; } int a2(void) { return helper(); }\n");
    EXPECT_TRUE(corpus.analyze("a1").dependencies.empty());
    const ImpactReport a2 = corpus.analyze("a2");
    ASSERT_EQ(a2.dependencies.size(), 1u);
    EXPECT_EQ(a2.dependencies[0].name, "helper");
    const ImpactReport queue = corpus.analyze("Queue");
    ASSERT_EQ(queue.dependents.size(), 1u);
    EXPECT_EQ(queue.dependents[0].line, 1u);
    EXPECT_TRUE(queue.dependents[0].def);
}

// A Go interface's method spec declares the method: a definition site, no
// use among the dependents, seeded after the method with a body, whatever the
// files' order.
TEST(AnalyzeSymbol, GoInterfaceMethodSpecs) {
    TestCorpus corpus;
    corpus.add("a/storer.go",
               "package a\n\ntype Storer interface {\n\tReader\n\tHasEncodedObject(h Hash) error\n"
               "\tEncodedObject(t Type, h Hash) (Object, error)\n}\n");
    corpus.add("b/object.go",
               "package b\n\nfunc check(h a.Hash) error { return nil }\n\n"
               "func (s *ObjectStorage) HasEncodedObject(h a.Hash) error {\n\treturn check(h)\n}\n");
    corpus.add("c/use.go", "package c\n\nfunc f(s a.Storer) error {\n\treturn s.HasEncodedObject(1)\n}\n");
    const ImpactReport report = corpus.analyze("HasEncodedObject");
    ASSERT_EQ(report.definition_sites.size(), 2u);
    EXPECT_EQ(corpus.paths[report.definition_sites[0].document], "b/object.go");
    EXPECT_EQ(report.definition_sites[0].line, 5u);
    EXPECT_EQ(corpus.paths[report.definition_sites[1].document], "a/storer.go");
    EXPECT_EQ(report.definition_sites[1].line, 5u);
    for (const DependentRow& row : report.dependents) {
        if (corpus.paths[row.document] == "a/storer.go") {
            EXPECT_TRUE(row.def) << row.line;
        }
    }
    ASSERT_EQ(report.dependencies.size(), 1u);
    EXPECT_EQ(report.dependencies[0].name, "check");
}

// Hits deep in one long line get that line's number, and repeated hits on
// it give one row each way.
TEST(AnalyzeSymbol, OneLineBundle) {
    std::string bundle = "first\nsecond\n";
    for (int i = 0; i < 2000; ++i) bundle += "a(useIt);/* useIt */";
    bundle += "\nlast useIt\n";
    TestCorpus corpus;
    corpus.add("dist/app.min.js", bundle);
    const ImpactReport report = corpus.analyze("useIt");
    ASSERT_EQ(report.dependents.size(), 2u);
    EXPECT_EQ(report.dependents[0].line, 3u);
    EXPECT_EQ(report.dependents[0].gen, 1);
    EXPECT_EQ(report.dependents[1].line, 4u);
    ASSERT_EQ(report.comments.size(), 1u);
    EXPECT_EQ(report.comments[0].line, 3u);
    EXPECT_EQ(report.comments_found, 2000u);
}

TEST(AnalyzeSymbol, DependentCapAndTwins) {
    TestCorpus corpus;
    const std::string seed =
        "fn shared_helper(v: u32) -> u32 {\n    v * 2 + 7 - 3\n}\n\n"
        "// A value doubled, then moved by four: the offset of the record that\n"
        "// follows the header at v, past its count and the size of each key,\n"
        "// in bytes, as the writer laid them out.\n";
    corpus.add("src/lib.rs", seed);
    std::vector<std::string> users;
    for (int i = 0; i < 45; ++i) users.push_back("let y" + std::to_string(i) + " = shared_helper(1);\n");
    std::string many;
    for (const std::string& user : users) many += user;
    corpus.add("src/many.rs", many);
    corpus.add("src/copy.rs", seed + "// a copy\n");
    corpus.add("src/empty.rs", "");
    const ImpactReport report = corpus.analyze("shared_helper");
    EXPECT_EQ(report.dependents_found, 45u);
    EXPECT_EQ(report.dependents.size(), 40u);
    // The copy also defines the symbol, and sits nearest to the seed.
    ASSERT_FALSE(report.twins.empty());
    EXPECT_EQ(report.twins[0].document, 2u);
    EXPECT_EQ(report.twins_found, report.twins.size());
    for (const TwinRow& twin : report.twins) EXPECT_NE(twin.document, 1u);  // named by dependents
    EXPECT_EQ(report.omitted, 5u);
}

// Sites without a unit come first in two files; the one with a unit lies past
// the 40 the report lists, and a generated file's better-rated site sorts
// after it. The seed's body is still chosen among all sites, each file's
// line starts walked from its own first line, and what the list drops is
// counted as omitted.
TEST(AnalyzeSymbol, SeedChoiceSeesSitesPastTheListedOnes) {
    TestCorpus corpus;
    corpus.add("gen/pick_gen.go", "func pick() int {\n\treturn genHelper()\n}\n");
    std::string plain;
    for (int i = 0; i < 30; ++i) plain += "pick bar\n";
    corpus.add("src/a.go", plain);
    corpus.add("src/b.go", plain.substr(0, 20 * 9) + "func pick() int {\n\treturn realHelper()\n}\n");
    corpus.add("src/helpers.go", "func realHelper() int { return 1 }\nfunc genHelper() int { return 2 }\n");
    const ImpactReport report = corpus.analyze("pick");

    EXPECT_EQ(report.kind, SymbolKind::Function);
    ASSERT_EQ(report.definition_sites.size(), kMaxDefinitionSites);
    EXPECT_EQ(report.definition_sites[29].document, 1u);
    EXPECT_EQ(report.definition_sites[29].line, 30u);
    EXPECT_EQ(report.definition_sites[39].document, 2u);
    EXPECT_EQ(report.definition_sites[39].line, 10u);
    ASSERT_EQ(report.dependencies.size(), 1u);
    EXPECT_EQ(report.dependencies[0].name, "realHelper");
    EXPECT_EQ(report.dependencies[0].document, 3u);
    EXPECT_EQ(report.omitted, 30u + 21u + 1u - 40u);
}

// A seeded tree of source files, generated files, notes and near copies of
// the seed's file, with every section past its cap.
TestCorpus generatedTree() {
    TestCorpus corpus;
    std::mt19937 random(2026);
    const std::string seed = "package store\n\n// loadTarget reads the target.\nfunc loadTarget(path string) int {\n"
                             "\treturn openFile(path) + checkSize(path)\n}\n\n"
                             "// The records follow the header: a count, then one record a line,\n"
                             "// each with its key, its size and the offset of its body.\n";
    for (int i = 0; i < 300; ++i) {
        std::string path, body;
        switch (random() % 6) {
        case 0:  // near copies of the seed's file, some of them generated
            path = "store/copy" + std::to_string(i) + (i % 4 == 0 ? ".pb.go" : ".go");
            body = seed + "// copy " + std::to_string(random() % 7) + "\n";
            break;
        case 1:  // notes
            path = "docs/note" + std::to_string(i) + ".md";
            body = "See loadTarget; also loadTarget.\nNothing here.\n";
            break;
        case 2: {  // callers of callers, two each: the units' own files define them and call none
            path = "cmd/run" + std::to_string(i) + ".go";
            const unsigned called = random() % 30;
            body = "package cmd\n\nimport \"example.com/store\"\n\nfunc run" + std::to_string(i) +
                   "() {\n\tstore.UseTarget" + std::to_string(called) + "()\n\tstore.UseTarget" +
                   std::to_string((called * 7 + 3) % 30) + "()\n}\n";
            break;
        }
        default:  // callers in the seed's package, with a comment and a string mention
            path = "store/use" + std::to_string(i) + (i % 5 == 0 ? "_gen.go" : ".go");
            body = "package store\n\n// UseTarget" + std::to_string(i % 30) + " wraps loadTarget.\nfunc UseTarget" +
                   std::to_string(i % 30) + "() int {\n\tn := loadTarget(\"x\")\n\treturn n\n}\n\n" +
                   "var label = \"loadTarget\"\n";
            break;
        }
        corpus.add(path, body);
    }
    corpus.add("store/load.go",
               seed + "func openFile(p string) int { return 1 }\nfunc checkSize(p string) int { return 2 }\n");
    return corpus;
}

// The per-file work may be shared among threads; the report may not change.
TEST(AnalyzeSymbol, SameReportForAnyWorkerCount) {
    const TestCorpus corpus = generatedTree();
    const Result<ImpactReport> one = analyzeSymbol(corpus.bodies, corpus.paths, "loadTarget", 1);
    ASSERT_TRUE(one.has_value());
    // Every section is full, so each cap and each order is in play.
    EXPECT_EQ(one->dependents.size(), kMaxDependents);
    EXPECT_EQ(one->comments.size(), kMaxComments);
    EXPECT_EQ(one->twins.size(), kMaxTwins);
    EXPECT_EQ(one->ripple.size(), 20u);
    EXPECT_FALSE(one->dependencies.empty());
    EXPECT_GT(one->definition_sites.size(), 1u);

    auto sites = [](const ImpactReport& r) {
        std::vector<std::tuple<uint32_t, uint32_t, uint8_t>> rows;
        for (const DefinitionSite& s : r.definition_sites) rows.emplace_back(s.document, s.line, s.generated);
        return rows;
    };
    auto dependents = [](const ImpactReport& r) {
        std::vector<std::tuple<std::string_view, uint32_t, uint32_t, uint8_t, uint8_t, uint8_t>> rows;
        for (const DependentRow& d : r.dependents) rows.emplace_back(d.unit, d.document, d.line, d.def, d.str, d.gen);
        return rows;
    };
    auto others = [](const ImpactReport& r) {
        std::vector<std::tuple<std::string_view, uint32_t, uint32_t>> rows;
        for (const DependencyRow& d : r.dependencies) rows.emplace_back(d.name, d.document, d.line);
        for (const CommentRow& c : r.comments) rows.emplace_back(c.text, c.document, c.line);
        for (const RippleRow& p : r.ripple) rows.emplace_back(p.via, p.document, 0);
        return rows;
    };
    auto twins = [](const ImpactReport& r) {
        std::vector<std::pair<double, uint32_t>> rows;
        for (const TwinRow& t : r.twins) rows.emplace_back(t.distance, t.document);
        return rows;
    };
    auto counts = [](const ImpactReport& r) {
        return std::vector<uint64_t>{r.files,          r.files_with_symbol, r.dependents_found, r.dependencies_found,
                                     r.comments_found, r.twins_found,       r.ripple_found,     r.omitted,
                                     r.short_name,     uint64_t(r.kind),    r.notes.size()};
    };
    for (size_t workers : {3, 8}) {
        const Result<ImpactReport> many = analyzeSymbol(corpus.bodies, corpus.paths, "loadTarget", workers);
        ASSERT_TRUE(many.has_value());
        EXPECT_EQ(many->symbol, one->symbol);
        EXPECT_EQ(sites(*many), sites(*one)) << workers;
        EXPECT_EQ(dependents(*many), dependents(*one)) << workers;
        EXPECT_EQ(others(*many), others(*one)) << workers;
        EXPECT_EQ(twins(*many), twins(*one)) << workers;
        EXPECT_EQ(counts(*many), counts(*one)) << workers;
    }
}

TEST(UnitName, HeaderAndName) {
    struct Case {
        std::string_view unit;
        std::string_view name;
        std::optional<LexerRule> classed = {};  // the unit's classes are given, read under this rule
    };
    const Case cases[] = {
        {"func (r *Reader) Read(p []byte) {\n}", "Read"},  // the name stands behind the receiver
        {"test \"reads it\" {\n}", ""},
        {"static int *parse_all (char *s) {\n}", "parse_all"},
        {"  // lead comment\r\n  # more\n\n/* block */\n * star\n\\\\ tex\n  pub fn run() {", "run"},
        {"@cache\n@app.route(\"/x\")\ndef handler():\n", "handler"},
        {"log(\"a(b\")", "log"},
        {"x = \"a\"(b)", ""},  // a quote before the first '('
        {"9lives()", ""},
        {"fn 9x()", ""},  // no identifier after the keyword, and no other rule
        {"// only comments\n", ""},
        // GNU style: the name stands under the return type.
        {"size_t\ninet6_rth_space (int type, int segments)\n{\n", "inet6_rth_space"},
        // A function word must start a word: `__fortify_function` holds none.
        {"__fortify_function int\nopen (const char *__path, int __oflag, ...)\n{\n", "open"},
        {"template <class T>\nvoid swap(T& a,\n          T& b)\n{\n", "swap"},
        {"static inline struct xilinx_timer_priv\n*xilinx_pwm_chip_to_priv(struct pwm_chip *chip)\n{\n",
         "xilinx_pwm_chip_to_priv", LexerRule::Directive},
        {"struct point\n{\n\tf(y);\n}", ""},  // a '(' after the first '{' is no header
        {"/* Return the size\n   of it; this function returns 0.  */\nint\nfoo (void)\n{\n", "foo",
         LexerRule::Plain},
        {"/* (a) */ int baz(void) /* (b) */ {\n}", "baz", LexerRule::Plain},
        // Macros under the directive rule; a comment under the generic one.
        {"#define MAX(a, b) \\\n\t((a) > (b) ? (a) : (b))\n", "MAX", LexerRule::Directive},
        {"# define LIMIT \\\n\tlimit(4) {\n", "LIMIT", LexerRule::Directive},
        {"#if defined(X)\n", "", LexerRule::Directive},
        {"#define MAX(a, b) \\\n\t((a) > (b))\n", "", LexerRule::Plain},
        {"namespace std _GLIBCXX_VISIBILITY(default)\n{\n", ""},
        {"namespace_init(void) {\n}", "namespace_init"},
        // Ruby: a receiver is passed over; '?', '!' and '=' end the name.
        {"def self.build(n)\nend\n", "build"},
        {"def empty?\nend\n", "empty?"},
        {"  private def hidden(x)\n  end\n", "hidden"},
        {"def value=(v)\nend\n", "value="},
        // Generators.
        {"export async function* gen<T>(s: T): AsyncGenerator<T> {\n}", "gen"},
        {"function *walk(node) {\n}", "walk"},
        // Function literals: no name of their own unless assigned.
        {"func(w http.ResponseWriter) {\n}", ""},
        {"handler := func(w http.ResponseWriter) {\n}", "handler"},
        {"const arrow = (n) => {\n}", "arrow"},
        {"Foo.prototype.bar = function (x) {\n}", "bar"},
        {"auto f = [&](int y) {\n}", "f"},
        {"return () => {\n}", ""},
        // JavaScript members.
        {"#priv () {\n}", "priv", LexerRule::Private},
        {"static async *gen(x) {\n}", "gen"},
        {"get value() {\n}", "value"},
        {"async function* pages(x) {\n}", "pages"},
        // Attributes are never the name.
        {"static __always_inline __alloc_size(1) void *kmalloc(size_t size, gfp_t flags)\n{\n", "kmalloc"},
        {"static inline __printf(1, 2) void logit(const char *fmt, ...)\n{\n", "logit"},
        {"static void\n__attribute__ ((constructor))\ninstall (void)\n{\n", "install"},
        {"void unlock(struct s *s) __releases(s->lock)\n{\n", "unlock"},
        {"[[nodiscard]] int count() const {\n}", "count"},
        {"@SuppressWarnings(\"unchecked\") public void f() {\n}", "f"},
        {"int\n__libc_open (const char *file)\n{\n", "__libc_open"},
        {"public <T> List<T> copy(List<T> a,\n                        int n)\n        throws IOException {\n", "copy"},
        // One line, the body after the header.
        {"int one(void) { return helper(); }", "one"},
        {"bool operator()(int a) const {\n}", "operator()"},
        {"uint8_t operator[](size_t i) const {\n}", "operator[]"},
    };
    for (const Case& c : cases) {
        std::vector<SpanClass> classes;
        if (c.classed) {
            classes.resize(c.unit.size());
            classifySpans(c.unit, classes, *c.classed);
        }
        EXPECT_EQ(unitNameInHeader(unitHeaderLine(c.unit, classes)), c.name) << c.unit;
    }
    EXPECT_EQ(unitHeaderLine("\t @x\n\tint f() {\r\n"), "int f() {");
}

}  // namespace
}  // namespace prask
