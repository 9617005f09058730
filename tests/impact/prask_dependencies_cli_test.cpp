// The dependency rows end to end: the real binary on small trees whose
// rows a reader checks by eye: Go's predeclared names and a function's named
// results give none; a C include names the tree's header, not a tools/ copy.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

// The run summary with its timings replaced by T.
std::string timeless(const std::string& err) {
    // The first group is put back by $1, so only the digits change: "load 12 ms" becomes "load T
    // ms". The quoted alternatives do the same for the JSON keys, and text with no match comes
    // back as it was.
    return std::regex_replace(err, std::regex("(load |compute |\"load_ms\":|\"compute_ms\":)[0-9]+"), "$1T");
}

TEST(PraskDependencies, GoBuiltinsAndNamedResultsGiveNoRows) {
    TempDir tree;
    tree.mkdir(".zode");
    tree.write("go.mod",
               "module example.com/m\n");
    // Declares names that ReadFull uses as predeclared ones: byte, error, append and len. Each has
    // a definition in the tree that a lookup by name alone could find, yet none may become a row.
    tree.write("builtin/builtin.go",
               "package builtin\n"
               "\n"
               "type string string\n"
               "\n"
               "type byte = uint8\n"
               "\n"
               "type error interface {\n"
               "\tError() string\n"
               "}\n"
               "\n"
               "func append(slice []Type, elems ...Type) []Type\n"
               "\n"
               "func len(v Type) int\n");
    // Ordinary functions this time, outside the builtin package: err shares its name with
    // ReadFull's named result, and append with the call in its body.
    tree.write("runtime/soft_test.go",
               "package runtime\n"
               "\n"
               "func err(t *T, format string) {\n"
               "}\n"
               "\n"
               "func append(a, b int) int {\n"
               "\treturn a\n"
               "}\n");
    tree.write("io/io.go",
               "package io\n"
               "\n"
               "type Reader interface {\n"
               "\tRead(p []byte) (n int, err error)\n"
               "}\n"
               "\n"
               "func ReadAtLeast(r Reader, buf []byte, min int) (n int, err error) {\n"
               "\treturn 0, nil\n"
               "}\n"
               "\n"
               "func ReadFull(r Reader, buf []byte) (n int, err error) {\n"
               "\tbuf = append(buf, ReadAtLeast(r, buf, len(buf)))\n"
               "\treturn len(buf), error(nil)\n"
               "}\n");
    const ProgramResult text = runPrask({"ReadFull"}, {.cwd = tree.str()});
    EXPECT_EQ(text.out,
              "prask ReadFull  [function]\n"
              "seed:\n"
              "  io/io.go:11\n"
              "direct dependencies (2):\n"
              "  Reader  io/io.go:3\n"
              "  ReadAtLeast  io/io.go:7\n");
    // The 4 files include go.mod, and only io/io.go holds the word ReadFull. \xC2\xB7 is the UTF-8
    // middle dot; the space after it ends the hex escape.
    EXPECT_EQ(timeless(text.err),
              "prask: ReadFull [function] \xC2\xB7 4 files (1 with symbol) \xC2\xB7 0 dep / 2 deps / 0 twins / "
              "0 ripple / 0 comments \xC2\xB7 0 omitted \xC2\xB7 load T ms \xC2\xB7 compute T ms\n");
    EXPECT_EQ(text.status, 0);

    const ProgramResult json = runPrask({"ReadFull", "--json"}, {.cwd = tree.str()});
    // The match runs from the opening bracket to the closing one, so an extra dependency before,
    // between or after these two would break it.
    EXPECT_NE(json.out.find("\"dependencies\":[{\"symbol\":\"Reader\",\"path\":\"io/io.go\",\"line\":3},"
                            "{\"symbol\":\"ReadAtLeast\",\"path\":\"io/io.go\",\"line\":7}]}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.status, 0);
}

TEST(PraskDependencies, IncludeNamesTheTreesHeaderNotAToolsCopy) {
    TempDir tree;
    tree.mkdir(".zode");
    tree.write("include/linux/kernel.h",
               "#include <linux/container_of.h>\n"
               "#define min_t(type, a, b) ((type)(a))\n");
    tree.write("include/linux/container_of.h",
               "#define container_of(ptr, type, member) ((type *)(ptr))\n");
    // This path also ends in linux/kernel.h, and the file defines both macros, so neither the
    // include's text nor the macro names alone tell it from the header under include/.
    tree.write("tools/include/linux/kernel.h",
               "#define container_of(ptr, type, member) ((type *)(ptr))\n"
               "#define min_t(type, a, b) (a)\n");
    tree.write("kernel/async.c",
               "#include <linux/kernel.h>\n"
               "\n"
               "static void async_run_entry_fn(struct work_struct *work)\n"
               "{\n"
               "\tstruct async_entry *entry = container_of(work, struct async_entry, work);\n"
               "\tentry->n = min_t(int, 1, 2);\n"
               "}\n");
    const ProgramResult r = runPrask({"async_run_entry_fn"}, {.cwd = tree.str()});
    // container_of is found two includes away, through linux/kernel.h to linux/container_of.h.
    // work_struct and async_entry are defined nowhere in the tree, so they give no rows.
    EXPECT_EQ(r.out,
              "prask async_run_entry_fn  [function]\n"
              "seed:\n"
              "  kernel/async.c:3\n"
              "direct dependencies (2):\n"
              "  container_of  include/linux/container_of.h:1\n"
              "  min_t  include/linux/kernel.h:2\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace prask::test
