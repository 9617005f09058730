// Path filters, file classes and the walk's glob-list decisions: tables of
// paths against the built-in tables and the glob rules.
#include "store/paths/path_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/walks/walk_filters.h"

namespace prask::store {
namespace {

using Lines = std::vector<std::string>;

// Checks path decisions from the simple to the combined: the class of a path, one glob against one
// path, several filters at once, the known file types, and last the walk's own filter set. Most
// tests are tables whose rows stand alone, and a failure prints the row's label or path. Later
// tables use the classes as mask bits: bit 0 is Source, bit 1 Documentation and bit 2 Data. A new
// row therefore needs its expected value worked out from the precedence among names, extensions
// and folders.
TEST(PathFilters, FileClasses) {
    // Rows come in near pairs that differ in one point: "archive.Z" and "archive.z" show that case
    // counts in that extension, "docs/index" and "Docs/index" that it does not in the folder name.
    // Paths that no row recognises, such as "x.", fall back to Source.
    const struct {
        const char* path;
        FileClass file_class;
    } cases[] = {
        {"CMakeLists.txt", FileClass::Source},  // its class row comes before the txt extension
        {"notes.txt", FileClass::Documentation},
        {"main.tf.json", FileClass::Source},
        {"data.json", FileClass::Data},
        {"package-lock.json", FileClass::Data},
        {"README", FileClass::Documentation},
        {"README.md", FileClass::Documentation},
        {"LICENSE-MIT", FileClass::Documentation},
        {"foo.1", FileClass::Documentation},
        {"docs/conf.py", FileClass::Source},  // a source type overrides the documentation folder
        {"docs/index", FileClass::Documentation},
        {"Docs/index", FileClass::Documentation},
        {"src/docs.c", FileClass::Source},
        {"History.rb", FileClass::Source},
        {"CHANGELOG", FileClass::Documentation},
        {"changelog.md", FileClass::Documentation},
        {".bashrc", FileClass::Source},
        {"archive.Z", FileClass::Data},
        {"archive.z", FileClass::Source},
        {"a/b/Cargo.lock", FileClass::Data},
        {"x.org_archive", FileClass::Documentation},  // the longest extension row
        {"x.entitlements", FileClass::Data},
        {"x.abcdefghijklm", FileClass::Source},  // past the longest extension
        {"x.", FileClass::Source},
        {"man/ls", FileClass::Documentation},
        {"man/ls.c", FileClass::Source},
        {"a.md/b", FileClass::Source},  // only the base name has an extension
        {"./README", FileClass::Documentation},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyPath(c.path), c.file_class) << c.path;
}

TEST(PathFilters, GlobsOverPaths) {
    const struct {
        const char* glob;
        const char* path;
        bool matches;
    } cases[] = {
        {"vendor/", "vendor/a.c", true},
        {"vendor/", "lib/vendor/x/y.c", true},
        {"vendor/", "vendor", false},
        {"vendor/", "vendorx/a.c", false},
        {"src/*.c", "src/a.c", true},
        {"src/*.c", "lib/src/a.c", false},
        {"*.c", "lib/src/a.c", true},
        {"src/**/*.c", "src/a/b/c.c", true},
        {"lib/src/", "lib/src/a.c", true},
        {"/", "a/b", false},
        // The index spells files below the root "." with "./": globs do not see it.
        {"src/*.c", "./src/a.c", true},
        {"src/*.c", "././src/a.c", true},
        {"src/", "./src/a.c", true},
        {"*.c", "./a.c", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matchPathGlob(c.glob, c.path), c.matches) << c.glob << " " << c.path;
}

TEST(PathFilters, CombinedTest) {
    using Lines = std::vector<std::string_view>;
    // The lists are named locals that outlive the table, so a filter that merely views its list
    // still has it when the loop runs.
    const Lines src{"src"};
    const Lines srcSlash{"src/"};
    const Lines dot{"."};
    const Lines cGlob{"*.c"};
    const Lines vendor{"vendor/"};
    const Lines includeSrc{"src/*.c"};
    const struct {
        const char* what;
        // Fields a row leaves out don't restrict the path. Those that are set must all agree:
        // "vendor/x.c" passes the include glob and still fails on the exclude glob.
        PathFilters filters;
        const char* path;
        bool passes;
    } cases[] = {
        {"nothing set", {}, "any/thing.bin", true},
        {"prefix src", {.path_prefixes = src}, "src", true},
        {"prefix src", {.path_prefixes = src}, "src/a.c", true},
        {"prefix src", {.path_prefixes = src}, "srcx/a.c", false},
        {"prefix src/", {.path_prefixes = srcSlash}, "src/a.c", false},
        {"prefix src/", {.path_prefixes = srcSlash}, "src//a.c", true},
        {"prefix .", {.path_prefixes = dot}, "x/y", true},
        {"type *.c", {.type_globs = cGlob}, "a.h", false},
        {"type *.c", {.type_globs = cGlob}, "a/b.c", true},
        {"include *.c, exclude vendor/", {.include_globs = cGlob, .exclude_globs = vendor}, "vendor/x.c", false},
        {"include src/*.c below .", {.include_globs = includeSrc}, "./src/a.c", true},
        {"include doc and data", {.includeClasses = 0b110}, "a.c", false},
        {"include doc and data", {.includeClasses = 0b110}, "a.json", true},
        {"exclude source", {.excludeClasses = 0b001}, "a.c", false},
        {"exclude source", {.excludeClasses = 0b001}, "README", true},
        {"exclude wins over include", {.includeClasses = 0b001, .excludeClasses = 0b001}, "a.c", false},
        {"high mask bits count for nothing", {.includeClasses = 0b1000}, "a.c", true},
    };
    // A prefix is compared as spelled and must end at the path's end or before a slash. So "src"
    // takes "src/a.c" but not "srcx/a.c", while "src/" needs a second slash and takes only
    // "src//a.c".
    for (const auto& c : cases) EXPECT_EQ(testPathFilters(c.filters, c.path), c.passes) << c.what << ": " << c.path;
}

TEST(PathFilters, KnownFileTypes) {
    for (const char* path : {"a.c", "x/Makefile", "b.rs", "go.mod", "x/.vimrc", "Dockerfile.dev", "a.tar.gz"}) {
        EXPECT_TRUE(matchesAnyFileType(path)) << path;
    }
    // A leading dot doesn't make a file known: "x/.vimrc" is in the tables, "x/.secret" is not.
    for (const char* path : {"a.unknownext", "noext", "x/.secret"}) EXPECT_FALSE(matchesAnyFileType(path)) << path;
}

TEST(WalkFilters, Decisions) {
    // Starts from default filters and lets the row change a few fields, so each row shows only
    // what matters to it.
    const auto with = [](auto change) {
        WalkFilters filters;
        change(filters);
        return filters;
    };
    const struct {
        const char* what;
        WalkFilters filters;
        const char* path;
        // Three separate answers: whether the walk keeps the file, whether an include glob named
        // it, and whether an include glob or a type picked it. A file can be kept without being
        // picked: with no filters "a.c" is accepted, yet the other two are false.
        bool accepted, explicitly, selected;
    } cases[] = {
        {"empty", {}, "a.c", true, false, false},
        {"include *.c", with([](WalkFilters& f) { f.include_globs = {"*.c"}; }), "a.c", true, true, true},
        {"include *.c", with([](WalkFilters& f) { f.include_globs = {"*.c"}; }), "a.h", false, false, false},
        // Include globs alone decide: the rejected types and classes are not asked.
        {"include *.c over rejections",
         with([](WalkFilters& f) {
             f.include_globs = {"*.c"};
             // This and the next two settings would each turn "a.c" away if the include glob were
             // not there.
             f.type_not_globs = {"*.c"};
             f.exclude_classes = 1;
             f.known_types_excluded = true;
         }),
         "a.c", true, true, true},
        {"folded *.MD", with([](WalkFilters& f) { f.include_globs_folded = {"*.MD"}; }), "README.md", true, true, true},
        {"folded *.MD", with([](WalkFilters& f) { f.include_globs_folded = {"*.MD"}; }), "notes.Md", true, true, true},
        {"exclude vendor/ vetoes",
         with([](WalkFilters& f) {
             f.include_globs = {"*.c"};
             // The exclude glob also cancels the explicit match: "*.c" fits "vendor/x.c", but all
             // three answers are false.
             f.exclude_globs = {"vendor/"};
         }),
         "vendor/x.c", false, false, false},
        {"type *.rs", with([](WalkFilters& f) { f.type_globs = {"*.rs"}; }), "a.rs", true, false, true},
        {"type *.rs", with([](WalkFilters& f) { f.type_globs = {"*.rs"}; }), "a.py", false, false, false},
        {"type *.rs and class 1",
         with([](WalkFilters& f) {
             f.type_globs = {"*.rs"};
             // Mask 2 is bit 1, Documentation. Types and classes are alternatives here: "notes.md"
             // misses "*.rs" but is accepted for its class. A class match does not count as
             // selected.
             f.include_classes = 2;
         }),
         "notes.md", true, false, false},
        {"any type", with([](WalkFilters& f) { f.any_type = true; }), "a.py", true, false, true},
        {"any type", with([](WalkFilters& f) { f.any_type = true; }), "a.zzz", false, false, false},
        {"any type, class 2",
         with([](WalkFilters& f) {
             f.any_type = true;
             // The reverse case: mask 4 is Data, which "a.py" is not, so the known type alone gets
             // it accepted and selected.
             f.include_classes = 4;
         }),
         "a.py", true, false, true},
        {"type_not *.h", with([](WalkFilters& f) { f.type_not_globs = {"*.h"}; }), "a.h", false, false, false},
        {"known types excluded", with([](WalkFilters& f) { f.known_types_excluded = true; }), "a.c", false, false,
         false},
        {"known types excluded", with([](WalkFilters& f) { f.known_types_excluded = true; }), "a.zzz", true, false,
         false},
        {"exclude class 0", with([](WalkFilters& f) { f.exclude_classes = 1; }), "a.c", false, false, false},
        {"leading ./", with([](WalkFilters& f) { f.include_globs = {"src/*.c"}; }), "./src/a.c", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptWalkFile(c.filters, c.path), c.accepted) << c.what << ": " << c.path;
        EXPECT_EQ(isExplicitlyIncluded(c.filters, c.path), c.explicitly) << c.what << ": " << c.path;
        EXPECT_EQ(isWalkSelected(c.filters, c.path), c.selected) << c.what << ": " << c.path;
    }
    EXPECT_FALSE(WalkFilters{}.active());
    EXPECT_TRUE(with([](WalkFilters& f) { f.exclude_classes = 4; }).active());
    // Only bits 0 to 2 stand for classes. 4 is bit 2 and makes the filters active; 8 is bit 3,
    // names no class and must leave them inactive.
    EXPECT_FALSE(with([](WalkFilters& f) { f.exclude_classes = 8; }).active());
}

}  // namespace
}  // namespace prask::store
