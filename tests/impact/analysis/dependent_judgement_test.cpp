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

}  // namespace
}  // namespace prask
