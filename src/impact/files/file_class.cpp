/*
 * Classifies files from the bytes of their paths and orders rows of paths around a reference path.
 * The generated-name test looks at the base name alone, while the test-word check walks the words
 * of the whole path, folders included. Both feed one ranking, written twice: as a pairwise
 * comparison and as a sort key computed once per row. The two must keep the same rules in the same
 * order.
 */
#include "impact/files/file_class.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

namespace {

// Matched anywhere in the base name, so the closing '.' or '_' matters: `user_pb2.py` and
// `user_pb2_grpc.py` match, `user_pb2x.py` does not.
constexpr std::array<std::string_view, 11> kGeneratedNameInfixes = {
    ".generated.", ".gen.", "_gen.", "_generated.", ".min.", ".pb.", "_pb.", "_pb2.", "_pb2_", "_connect.",
    "_connectquery."};

constexpr std::array<std::string_view, 7> kGeneratedNameSuffixes = {
    ".sql.go", ".g.dart", ".freezed.dart", ".g.cs", ".designer.cs", ".connect.go", ".connect.swift"};

// Every entry is 4 to 8 bytes long.
constexpr std::array<std::string_view, 19> kTestPathWords = {
    "test",  "spec",    "mock",  "fake",     "stub",    "tests",   "specs",    "mocks",    "fakes",   "stubs",
    "bench", "story",   "fixture", "benches", "example", "stories", "testdata", "fixtures", "examples"};

std::string_view baseName(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The bounds mirror the table's shortest and longest words; a longer word added there would never
// match until they change.
bool isTestPathWord(std::string_view word) {
    if (word.size() < 4 || word.size() > 8) return false;
    return std::ranges::find(kTestPathWords, word) != kTestPathWords.end();
}

constexpr bool isPathWordSeparator(char c) { return c == '-' || c == '.' || c == '/' || c == '_'; }

// Counts bytes, not folders: `src/ab` and `src/ac` share 5.
size_t commonPrefixLength(std::string_view a, std::string_view b) {
    auto [end_a, end_b] = std::ranges::mismatch(a, b);
    return static_cast<size_t>(end_a - a.begin());
}

}  // namespace

bool isSourcePath(std::string_view path) { return listedProfileOf(path) != nullptr; }

bool isGeneratedPath(std::string_view path) {
    std::string_view base = baseName(path);
    return std::ranges::any_of(kGeneratedNameInfixes,
                               [base](std::string_view infix) { return base.find(infix) != base.npos; }) ||
           std::ranges::any_of(kGeneratedNameSuffixes,
                               [base](std::string_view suffix) { return base.ends_with(suffix); });
}

// Whole lower-case words only: `src/foo_test.go` splits into src, foo, test and go and matches,
// while `latest.go` and `FooTest.java` do not.
bool isTestOrGeneratedPath(std::string_view path) {
    if (isGeneratedPath(path)) return true;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isPathWordSeparator(path[i])) ++i;
        size_t start = i;
        while (i < path.size() && !isPathWordSeparator(path[i])) ++i;
        if (i > start && isTestPathWord(path.substr(start, i - start))) return true;
    }
    return false;
}

void sortRankedPaths(const RankedPaths& context, std::span<uint32_t> rows) {
    // The rules of compareRankedPaths as one key: the reference path first,
    // then authored paths, then the longer common prefix, then the index.
    struct Key {
        // false sorts before true, and the members compare in the order declared, so moving one
        // changes the ranking.
        bool other;
        bool test;
        // Turns longer into smaller for the ascending sort: a prefix of 10 gives SIZE_MAX - 10,
        // ahead of SIZE_MAX - 3.
        size_t distance;  // the prefix length subtracted from the largest
        // Decides between rows equal so far, so distinct rows never tie and an unstable sort gives
        // the stable order.
        uint32_t row;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (const uint32_t row : rows) {
        const std::string_view path = context.paths[row];
        keys.push_back({path != context.reference, isTestOrGeneratedPath(path),
                        SIZE_MAX - commonPrefixLength(path, context.reference), row});
    }
    std::ranges::sort(keys);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = keys[i].row;
}

bool compareRankedPaths(const RankedPaths& context, uint32_t a, uint32_t b) {
    std::string_view path_a = context.paths[a];
    std::string_view path_b = context.paths[b];
    bool ref_a = path_a == context.reference;
    bool ref_b = path_b == context.reference;
    if (ref_a != ref_b) return ref_a;
    bool test_a = isTestOrGeneratedPath(path_a);
    bool test_b = isTestOrGeneratedPath(path_b);
    if (test_a != test_b) return !test_a;
    size_t prefix_a = commonPrefixLength(path_a, context.reference);
    size_t prefix_b = commonPrefixLength(path_b, context.reference);
    if (prefix_a != prefix_b) return prefix_a > prefix_b;
    return a < b;
}

}  // namespace prask
