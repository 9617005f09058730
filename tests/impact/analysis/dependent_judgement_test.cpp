#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// Dependents whose file cannot reach the seed's definition, a Go package's
// namesake called as `other.Background()` or a bare `Background` of another
// package, rank after those that can, whatever their order in the tree;
// nothing is dropped and the count stays. The second hop follows only the
// units that can use the seed: a namesake's unit calls something else.
TEST(DependentReach, NamesakesOfOtherPackagesRankLast) {
    ImpactTree tree;
    tree.add("cmd/dist/run.go", "package main\n\nfunc runAll() {\n\tpaint()\n}\n")
        .add("cmd/dist/util.go", "package main\n\nimport \"image\"\n\nfunc paint() {\n\tif background() {\n"
                                 "\t\treturn\n\t}\n\t_ = image.Background()\n}\n")
        .add("cmd/trace/main.go", "package main\n\nimport \"context\"\n\nfunc traceAll() {\n"
                                  "\tctx := context.Background()\n\t_ = ctx\n}\n")
        .add("context/context.go", "package context\n\nfunc Background() Context {\n\treturn nil\n}\n")
        .add("context/context_test.go",
             "package context\n\nfunc TestBackground(t *testing.T) {\n\tc := Background()\n\t_ = c\n}\n")
        .add("net/http/client.go", "package http\n\nfunc send() {\n\tserve()\n}\n")
        .add("net/http/server.go", "package http\n\nimport \"context\"\n\nfunc serve() {\n"
                                   "\tctx := context.Background()\n\t_ = ctx\n}\n")
        .add("tools/run.go", "package tools\n\nfunc again() {\n\ttraceAll()\n}\n");
    const ImpactReport report = tree.report("Background");
    EXPECT_EQ(tree.dependentsOf(report),
              (std::vector<std::string>{"cmd/trace/main.go:6 in traceAll",
                                        "context/context_test.go:4 in TestBackground", "net/http/server.go:6 in serve",
                                        "cmd/dist/util.go:9 in paint"}));
    EXPECT_EQ(report.dependents_found, 4u);
    // runAll calls paint, whose Background is image's. traceAll is main's own:
    // no other package can call it.
    EXPECT_EQ(tree.rippleOf(report), (std::vector<std::string>{"net/http/client.go via serve"}));
}

// A unit reaches the seed through any of its uses: `f.Machine` is a field,
// but the `Machine(` on the same line is the type, so the row ranks with the
// reachable ones and the second hop follows its unit.
TEST(DependentReach, AnyUseOfTheUnitReachesTheSeed) {
    ImpactTree tree;
    tree.add("debug/buildinfo/buildinfo.go", "package buildinfo\n\nimport \"debug/elf\"\n\nfunc read() {\n"
                                             "\tf, _ := elf.NewFile(nil)\n\t_ = f\n}\n")
        .add("debug/elf/elf.go", "package elf\n\ntype Machine uint16\n")
        .add("debug/elf/file.go", "package elf\n\nfunc NewFile(r io.ReaderAt) (*File, error) {\n"
                                  "\tf := new(File)\n\tf.Machine = Machine(hdr.Machine)\n\treturn f, nil\n}\n")
        .add("cmd/osinfo/os_unix.go", "package osinfo\n\nfunc Version() string {\n\treturn uname.Machine\n}\n");
    const ImpactReport report = tree.report("Machine");
    EXPECT_EQ(tree.dependentsOf(report),
              (std::vector<std::string>{"debug/elf/file.go:5 in NewFile", "cmd/osinfo/os_unix.go:4 in Version"}));
    EXPECT_EQ(tree.rippleOf(report), (std::vector<std::string>{"debug/buildinfo/buildinfo.go via NewFile"}));
}

// A method called through a receiver (`this.`, `self.`) or through another
// type's name (`Cache.persistNow(`) from a file that never names its class
// is another class's: the row ranks after those that can reach the seed, is
// kept and counted, and the second hop does not follow its unit. A file that
// names the class, or one of a name that ends with it, reaches it.
TEST(DependentReach, MethodsThroughAReceiverOrAnotherTypeRankLast) {
    struct Case {
        std::string_view label;
        std::string_view symbol;
        ImpactTree tree;
        std::vector<std::string> dependents;
        std::vector<std::string> ripple;
    };
    const Case cases[] = {
        {"TypeScript",
         "persistNow",
         ImpactTree()
             .add("src/a_this.ts", "export class Widget {\n  render(): void {\n    this.persistNow();\n  }\n}\n")
             .add("src/b_other.ts", "export function viaOther(): void {\n  Cache.persistNow();\n}\n")
             .add("src/c_named.ts", "import { Store } from './store';\n"
                                    "export function viaStore(s: Store): void {\n  s.persistNow();\n}\n")
             .add("src/d_sub.ts", "export class DiskStore extends BaseStore {\n  flushAll(): void {\n"
                                  "    this.persistNow();\n  }\n}\n")
             .add("src/e_callers.ts", "import { viaStore } from './c_named';\n"
                                      "export function top(): void {\n  viaStore(null);\n}\n")
             .add("src/f_render.ts", "import { Widget } from './a_this';\nimport { viaOther } from './b_other';\n"
                                     "export function paint(w: Widget): void {\n  w.render();\n  viaOther();\n}\n")
             .add("src/g_flush.ts", "import { DiskStore } from './d_sub';\n"
                                    "export function sync(d: DiskStore): void {\n  d.flushAll();\n}\n")
             .add("src/store.ts", "export class BaseStore {\n}\nexport class Store {\n"
                                  "  persistNow(): void {\n    write();\n  }\n}\n"),
         {"src/c_named.ts:3 in viaStore", "src/d_sub.ts:3 in flushAll", "src/a_this.ts:3 in render",
          "src/b_other.ts:2 in viaOther"},
         {"src/e_callers.ts via viaStore", "src/g_flush.ts via flushAll"}},
        {"JavaScript",
         "persistNow",
         ImpactTree()
             .add("lib/a_this.js", "class Widget {\n  render() {\n    this.persistNow();\n  }\n}\n")
             .add("lib/b_other.js", "function viaOther() {\n  Cache.persistNow();\n}\n")
             .add("lib/c_named.js", "const { Store } = require('./store');\n"
                                    "function viaStore(s) {\n  return Store.persistNow(s);\n}\n")
             .add("lib/f_render.js", "const { Widget } = require('./a_this');\n"
                                     "function paint(w) {\n  w.render();\n}\n")
             .add("lib/store.js", "class Store {\n  persistNow() {\n    write();\n  }\n}\n"),
         {"lib/c_named.js:3 in viaStore", "lib/a_this.js:3 in render", "lib/b_other.js:2 in viaOther"},
         {}},
        {"Python",
         "persist_now",
         ImpactTree()
             .add("pkg/a_self.py", "class Widget:\n    def render(self):\n        self.persist_now()\n")
             .add("pkg/b_other.py", "def via_other():\n    Cache.persist_now()\n")
             .add("pkg/c_named.py", "from store import Store\n\ndef via_store(s):\n    Store.persist_now(s)\n")
             .add("pkg/d_callers.py", "from a_self import Widget\nfrom c_named import via_store\n\n"
                                      "def top():\n    Widget().render()\n    via_store(None)\n")
             .add("pkg/store.py", "class Store:\n    def persist_now(self):\n        write()\n"),
         {"pkg/c_named.py:4 in via_store", "pkg/a_self.py:3 in render", "pkg/b_other.py:2 in via_other"},
         {"pkg/d_callers.py via via_store"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ImpactReport report = c.tree.report(c.symbol);
        EXPECT_EQ(c.tree.dependentsOf(report), c.dependents);
        EXPECT_EQ(report.dependents_found, c.dependents.size());
        EXPECT_EQ(c.tree.rippleOf(report), c.ripple);
    }
}

// A Python method's class is the `class` indented less above its `def`; a
// text of the class body whose lines stand at column 0 (a triple-quoted
// string) is no statement that ends the class, so a call through `self.`
// in the method's own file reaches it, and the second hop follows.
TEST(DependentReach, PythonMethodOfAClassWithATextAtColumnZero) {
    ImpactTree tree;
    tree.add("tool/fields.py", "class Fields:\n    listing = None\n")
        .add("tool/helper.py", "class Helper:\n    intro = '''\nWelcome to the helper.\n'''\n\n"
                               "    def listing(self, items):\n        return items\n\n"
                               "    def show_all(self):\n        return self.listing([1])\n")
        .add("tool/main.py", "from helper import Helper\n\ndef run():\n    Helper().show_all()\n")
        .add("tool/use.py", "from fields import Fields\n\ndef peek(f: Fields):\n    return f.listing\n");
    const ImpactReport report = tree.report("listing");
    EXPECT_EQ(tree.dependentsOf(report),
              (std::vector<std::string>{"tool/helper.py:10 in show_all", "tool/use.py:4 in peek"}));
    EXPECT_EQ(tree.rippleOf(report), (std::vector<std::string>{"tool/main.py via show_all"}));
}

// Python's `from mod import *` loads every name of mod: a file that writes it
// reaches mod's functions, ranks with the files that import them by name, and
// the second hop follows its unit; a file with no import ranks after.
TEST(DependentReach, StarImportReachesEveryNameOfTheModule) {
    ImpactTree tree;
    tree.add("pkg/a_bare.py", "def other_a():\n    return helper_fn()\n")
        .add("pkg/b_named.py", "from mod import helper_fn\n\ndef named_b():\n    return helper_fn()\n")
        .add("pkg/c_callers.py", "from z_star import user_z\nfrom a_bare import other_a\n\n"
                                 "def c_fn():\n    user_z()\n    other_a()\n")
        .add("pkg/d_named_callers.py", "from b_named import named_b\n\ndef d_fn():\n    named_b()\n")
        .add("pkg/mod.py", "def helper_fn():\n    return 1\n")
        .add("pkg/z_star.py", "from mod import *\n\ndef user_z():\n    return helper_fn()\n");
    const ImpactReport report = tree.report("helper_fn");
    EXPECT_EQ(tree.dependentsOf(report),
              (std::vector<std::string>{"pkg/b_named.py:1 in ", "pkg/b_named.py:4 in named_b", "pkg/z_star.py:4 in user_z",
                                        "pkg/a_bare.py:2 in other_a"}));
    EXPECT_EQ(tree.rippleOf(report),
              (std::vector<std::string>{"pkg/c_callers.py via user_z", "pkg/d_named_callers.py via named_b"}));
}

}  // namespace
}  // namespace prask
