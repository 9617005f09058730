// The second hop end to end, on a seed in a C header: its callers' callers
// stand in `.c` files, and a `static` unit is called by its own file alone.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

std::string timeless(const std::string& err) {
    return std::regex_replace(err, std::regex("(load |compute |\"load_ms\":|\"compute_ms\":)[0-9]+"), "$1T");
}

class PraskHeaderSeedRun : public testing::Test {
protected:
    PraskHeaderSeedRun() {
        tree_.mkdir(".zode");
        tree_.write("fs/afs/internal.h", "struct afs_read { int usage; };\n\n"
                                         "static inline struct afs_read *afs_get_read(struct afs_read *req)\n{\n"
                                         "\treturn req;\n}\n");
        tree_.write("fs/afs/file.c", "#include \"internal.h\"\n\nint afs_fetch_data(struct afs_read *req)\n{\n"
                                     "\tafs_get_read(req);\n\treturn 0;\n}\n\n"
                                     "static void afs_hold(struct afs_read *req)\n{\n\tafs_get_read(req);\n}\n");
        // Calls afs_fetch_data, which calls the seed.
        tree_.write("fs/afs/dir.c", "#include \"internal.h\"\n\nstatic int afs_read_dir(struct afs_read *req)\n{\n"
                                    "\treturn afs_fetch_data(req);\n}\n");
        // Calls an afs_hold that cannot be file.c's static one.
        tree_.write("fs/nfs/keep.c", "int nfs_keep(int n)\n{\n\tafs_hold(n);\n\treturn n;\n}\n");
    }

    TempDir tree_;
};

TEST_F(PraskHeaderSeedRun, CallersInCFilesAndNoneOfAStaticUnit) {
    const ProgramResult text = runPrask({"prask", "afs_get_read", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(text.out,
              "prask afs_get_read  [function]\n"
              "seed:\n"
              "  fs/afs/internal.h:3\n"
              "direct dependents (2 of 2):\n"
              "  fs/afs/file.c:5  in afs_fetch_data  [use]\n"
              "  fs/afs/file.c:11  in afs_hold  [use]\n"
              "direct dependencies (1):\n"
              "  afs_read  fs/afs/internal.h:1\n"
              "tangential ripple (1 of 1):\n"
              "  fs/afs/dir.c  via afs_fetch_data (hops=2)\n");
    EXPECT_EQ(timeless(text.err), "prask: afs_get_read [function] \xC2\xB7 4 files (2 with symbol) \xC2\xB7 2 dep / "
                                  "1 deps / 0 twins / 1 ripple / 0 comments \xC2\xB7 0 omitted \xC2\xB7 load T ms "
                                  "\xC2\xB7 compute T ms\n");
    EXPECT_EQ(text.status, 0);

    const ProgramResult json = runPrask({"prask", "--json", "afs_get_read", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(json.out,
              R"({"seed":{"symbol":"afs_get_read","kind":"function","def":[{"path":"fs/afs/internal.h","line":3,)"
              R"("generated":false}]},"direct":{"dependents":[{"path":"fs/afs/file.c","line":5,"in":"afs_fetch_data",)"
              R"("use":"use","generated":false},{"path":"fs/afs/file.c","line":11,"in":"afs_hold","use":"use",)"
              R"("generated":false}],"dependencies":[{"symbol":"afs_read","path":"fs/afs/internal.h","line":1}]},)"
              R"("tangential":{"twins":[],"ripple":[{"path":"fs/afs/dir.c","via":"afs_fetch_data","hops":2}]},)"
              R"("comments":[],"stats":{"files":4,"with_symbol":2,"dependents":2,"dependencies":1,"twins":0,)"
              R"("ripple":1,"comments":0,"omitted":0,"short_name":false},"notes":[]})"
              "\n");
    EXPECT_EQ(json.status, 0);
}

// A `static` unit reaches a header its own file includes: the second hop
// reads the including file's lines, past the cut of the rows too (the other
// files' rows fall to it).
TEST(PraskStaticUnitRun, ItsFilesIncludeReachesTheSecondHop) {
    TempDir tree;
    tree.mkdir(".zode");
    tree.write("include/seed.h", "static inline int seed_value(int x)\n{\n\treturn x;\n}\n");
    tree.write("drivers/a.c", "#include \"seed.h\"\n#include \"a_part.h\"\n\n"
                              "static int a_helper(int x)\n{\n\treturn seed_value(x);\n}\n");
    tree.write("drivers/a_part.h", "static int a_use(void)\n{\n\treturn a_helper(2);\n}\n");
    // A namesake's call: this file includes no file that defines a_helper.
    tree.write("drivers/b.c", "int b_use(void)\n{\n\treturn a_helper(3);\n}\n");
    for (int i = 0; i < 45; ++i) {
        const std::string n = std::to_string(i);
        tree.write("other/f" + n + ".c", "#include \"../include/seed.h\"\n\nint f" + n + "_user(void)\n{\n"
                                         "\treturn seed_value(" + n + ");\n}\n");
    }
    const ProgramResult text = runPrask({"prask", "seed_value", "."}, {.cwd = tree.str()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("direct dependents (40 of 46):\n  drivers/a.c:6  in a_helper  [use]\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("tangential ripple (1 of 1):\n  drivers/a_part.h  via a_helper (hops=2)\n"),
              std::string::npos)
        << text.out;
}

// The modules that pass names on are read by the scan of every file, the
// streamed load's too, whose larger bodies go once scanned: a barrel past
// the size the load keeps, one that holds the symbol itself, and the
// package's own name through its manifest give the rows of the whole load.
TEST(PraskPassingModulesRun, StreamedRoadFollowsBarrelsAsTheWholeLoad) {
    TempDir tree;
    tree.mkdir(".zode");
    tree.write("package.json", "{\"name\": \"@acme/kit\", \"exports\": {\"./core\": \"./src/core/index.ts\"}}\n");
    tree.write("src/a.ts", "export function helperProbe(): number { return 1; }\n");
    tree.write("src/core/engine.ts", "import { helperProbe } from '../a.js';\n\n"
                                     "export function runEngine(): number {\n  return helperProbe();\n}\n");
    std::string padding;
    while (padding.size() < 2048) padding += "// the engine's names, passed on to the package's importers\n";
    tree.write("src/core/index.ts", padding + "export * from './engine.js';\nexport * as parts from './parts.js';\n");
    tree.write("src/core/parts.ts", "import { helperProbe } from '../a';\n\n"
                                    "export function probeTwice(): number {\n  return helperProbe() * 2;\n}\n"
                                    "export { helperProbe } from '../a';\n");
    tree.write("src/named.ts", "import { runEngine } from '@acme/kit/core';\n\n"
                               "export const n = runEngine();\n");
    tree.write("src/parted.ts", "import { parts } from './core/index.js';\n\nexport const p = parts.probeTwice();\n");
    const std::string expected = "tangential ripple (2 of 2):\n  src/named.ts  via runEngine (hops=2)\n"
                                 "  src/parted.ts  via probeTwice (hops=2)\n";
    const ProgramResult whole =
        runPrask({"prask", "helperProbe", "."}, {.env = {"ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree.str()});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find(expected), std::string::npos) << whole.out;
    for (const std::string workers : {"1", "8"}) {
        const ProgramResult streamed =
            runPrask({"prask", "helperProbe", "."}, {.env = {"ZODE_WORKERS=" + workers}, .cwd = tree.str()});
        EXPECT_EQ(streamed.out, whole.out) << workers;
        EXPECT_EQ(timeless(streamed.err), timeless(whole.err)) << workers;
    }
}

// A Go call on a value of another package's struct (`list` of
// `parent.(*ast.DefinitionList)`, which embeds the seed's package's
// BaseBlock) is judged once that package's files are read. Streamed, files
// past the size the load keeps are read again into one buffer: reading the
// package's files must leave the caller's own text whole, so the caller is
// a row of the streamed load as of the whole one.
TEST(PraskPackageTypedRun, StreamedCallerOutlivesTheReadOfItsTypesPackage) {
    TempDir tree;
    tree.mkdir(".zode");
    std::string padding;
    while (padding.size() < 1536) padding += "// text past the size the streamed load keeps, read again when asked\n";
    tree.write("go.mod", "module example.com/md\n\ngo 1.21\n");
    tree.write("ast/ast.go", "package ast\n\ntype Node interface {\n\tAppendChild(self, v Node)\n\tParent() Node\n}\n\n"
                             "type BaseNode struct {\n\tfirstChild Node\n}\n\n"
                             "func ensureIsolated(v Node) {\n\tif p := v.Parent(); p != nil {\n\t\treturn\n\t}\n}\n\n"
                             "func (n *BaseNode) AppendChild(self, v Node) {\n\tensureIsolated(v)\n"
                             "\tn.firstChild = v\n}\n");
    tree.write("ast/block.go", "package ast\n\ntype BaseBlock struct {\n\tBaseNode\n}\n");
    tree.write("extension/ast/definition_list.go",
               "package ast\n\nimport (\n\tgast \"example.com/md/ast\"\n)\n\n" + padding +
                   "type DefinitionList struct {\n\tgast.BaseBlock\n\tOffset int\n}\n\n"
                   "func NewDefinitionTerm() *DefinitionList {\n\treturn &DefinitionList{}\n}\n");
    const std::string caller = "package extension\n\nimport (\n\tgast \"example.com/md/ast\"\n"
                               "\t\"example.com/md/extension/ast\"\n)\n\n" +
                               padding +
                               "func open(parent gast.Node, line []byte) {\n\tif line[0] != ':' {\n\t\treturn\n\t}\n"
                               "\tlist, _ := parent.(*ast.DefinitionList)\n\tif list == nil {\n\t\treturn\n\t}\n"
                               "\tterm := ast.NewDefinitionTerm()\n\tlist.AppendChild(list, term)\n}\n\n" +
                               padding;
    tree.write("extension/definition_list.go", caller);
    // Read after the caller into the same buffer, a little shorter: its
    // text, not the caller's, stands where the caller's call was.
    std::string footnote = "package ast\n\ntype Footnote struct {\n\tIndex int\n}\n\n";
    while (footnote.size() + 64 < caller.size()) footnote += "// footnotes are no definition lists\n";
    tree.write("extension/ast/footnote.go", footnote);
    const std::string expected = "tangential ripple (1 of 1):\n  extension/definition_list.go  via AppendChild (hops=2)\n";
    const ProgramResult whole =
        runPrask({"prask", "ensureIsolated", "."}, {.env = {"ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree.str()});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find(expected), std::string::npos) << whole.out;
    for (const std::string workers : {"1", "4"}) {
        const ProgramResult streamed =
            runPrask({"prask", "ensureIsolated", "."}, {.env = {"ZODE_WORKERS=" + workers}, .cwd = tree.str()});
        EXPECT_EQ(streamed.out, whole.out) << workers;
        EXPECT_EQ(timeless(streamed.err), timeless(whole.err)) << workers;
    }
}

}  // namespace
}  // namespace prask::test
