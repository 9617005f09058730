/*
 * Checks how paths are sorted into source, generated and test paths, and how a list of paths is
 * ranked against a reference path. The classifying tests are tables of a path and its expected
 * answer. The ranking tests rest on the pairwise comparison: rank orders row numbers by it, and
 * the last test holds sortRankedPaths to the same order on random paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "impact/files/file_class.h"

namespace prask {
namespace {

TEST(FileClass, SourcePathsByExtension) {
    struct Case {
        std::string_view path;
        bool source;
    };
    // The ending is compared with its case, so `.C` fails where `.c` passes, and a name that is
    // nothing but the ending counts. A trailing slash leaves `a/b.c/` without one.
    const Case cases[] = {
        {"a/b.c", true},   {".c", true},         {"a/b.d.ts", true}, {"x.proto", true}, {"lib/m.exs", true},
        {"a/b.C", false},  {"a/b.cs", false},    {"README.md", false}, {"", false},     {"a/b.c/", false},
        {"Makefile", false}, {"x.pyc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSourcePath(c.path), c.source) << c.path;
}

TEST(FileClass, GeneratedPathsByBaseName) {
    struct Case {
        std::string_view path;
        bool generated;
    };
    // Trailing slashes are passed over to find the base name, so `/x.min.js//` is judged as
    // `x.min.js`, while `///` has no name at all. `.sql.go` must end the name: `x.sql.go.txt`
    // fails.
    const Case cases[] = {
        {"api/user.pb.go", true},   {"x_pb2.py", true},     {"x_pb2_grpc.py", true},
        {"app.min.js", true},       {"q.sql.go", true},     {"svc.connect.go", true},
        {"a/x.gen.go", true},       {"w.g.dart", true},     {"Form1.designer.cs", true},
        {"out.gen./x.go", false},  // only the base name is searched
        {"a/b/", false},            {"///", false},         {"", false},
        {"/x.min.js//", true},      {"minify.js", false},   {"x.sql.go.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isGeneratedPath(c.path), c.generated) << c.path;
}

TEST(FileClass, TestPathsByWholeWords) {
    struct Case {
        std::string_view path;
        bool test;
    };
    // Slashes, dots, dashes and underscores part the words, and case counts. `contest` and
    // `testing` merely contain the word, and `x.pb.go` passes by being generated.
    const Case cases[] = {
        {"pkg/mocks/db.go", true}, {"foo_test.go", true},     {"my-fixture.json", true}, {"a.spec.ts", true},
        {"x.pb.go", true},         {"testdata/in.txt", true}, {"--test--", true},
        {"contest.go", false},     {"testing/x.go", false},   {"Test/x.go", false},      {"src/main.go", false},
        {"a/testdatas/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isTestOrGeneratedPath(c.path), c.test) << c.path;
}

std::vector<std::string_view> rank(const std::vector<std::string_view>& paths, std::string_view reference) {
    // Rows are sorted rather than the paths, because the comparison takes row numbers and breaks
    // ties by them. The result views the callers' characters, so it stays valid after a temporary
    // vector is gone.
    RankedPaths context{paths, reference};
    std::vector<uint32_t> rows(paths.size());
    std::iota(rows.begin(), rows.end(), 0u);
    std::ranges::stable_sort(rows, [&context](uint32_t a, uint32_t b) { return compareRankedPaths(context, a, b); });
    std::vector<std::string_view> ranked;
    for (uint32_t row : rows) ranked.push_back(paths[row]);
    return ranked;
}

TEST(FileClass, RankingPutsTheReferenceFirstAndTestPathsLast) {
    // The test path shares a longer prefix with the reference than a/c/z.go, and still comes last.
    std::vector<std::string_view> ranked = rank({"a/b/y.go", "a/c/z.go", "a/b/y_test.go", "a/b/x.go"}, "a/b/x.go");
    EXPECT_EQ(ranked, (std::vector<std::string_view>{"a/b/x.go", "a/b/y.go", "a/c/z.go", "a/b/y_test.go"}));
}

TEST(FileClass, RankingTiesKeepIndexOrder) {
    std::vector<std::string_view> paths = {"q/one.go", "p/same.go", "p/same.go", "q/two.go"};
    RankedPaths context{paths, "p/x.go"};
    EXPECT_TRUE(compareRankedPaths(context, 1, 2));
    EXPECT_FALSE(compareRankedPaths(context, 2, 1));
    // A row must not come before itself; the standard sorts require such a strict order.
    EXPECT_FALSE(compareRankedPaths(context, 1, 1));
    EXPECT_TRUE(compareRankedPaths(context, 0, 3));  // equal prefixes: the lower index
    EXPECT_TRUE(compareRankedPaths(context, 2, 0));  // the longer common prefix
}

// The keyed sort of many rows against the comparison's stable sort, on
// generated paths that tie often: shared prefixes, test words, duplicates.
TEST(FileClass, KeyedSortAgreesWithTheComparison) {
    // So few short parts make equal paths and equal prefixes common, which is where the two sorts
    // could differ.
    const std::array<std::string_view, 8> parts = {"a/", "b/", "test/", "x", "_test", ".pb", ".go", "/"};
    std::mt19937 random(5101);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> texts(std::uniform_int_distribution<size_t>(0, 60)(random));
        for (std::string& text : texts) {
            for (int i = std::uniform_int_distribution<int>(1, 5)(random); i > 0; --i) {
                text += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random)];
            }
        }
        const std::vector<std::string_view> paths(texts.begin(), texts.end());
        // The reference is usually one of the paths, so the rule that puts it first is exercised.
        // An empty list needs a fixed one, since the remainder by zero is undefined.
        const std::string_view reference = paths.empty() ? "a/x.go" : paths[random() % paths.size()];
        const RankedPaths context{paths, reference};
        std::vector<uint32_t> expected(paths.size());
        std::iota(expected.begin(), expected.end(), 0u);
        std::vector<uint32_t> keyed = expected;
        // Shuffled input means the keyed sort cannot lean on the order it is given: ties must come
        // out by row number.
        std::ranges::shuffle(keyed, random);
        std::ranges::stable_sort(expected, [&](uint32_t a, uint32_t b) { return compareRankedPaths(context, a, b); });
        sortRankedPaths(context, keyed);
        ASSERT_EQ(keyed, expected) << "reference " << reference;
    }
}

}  // namespace
}  // namespace prask
