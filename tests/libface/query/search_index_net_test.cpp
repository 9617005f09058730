// Searches through the index against each other: for generated patterns over
// generated trees and a slice of real sources, every search's hits are the
// same with the cover, the crest sieve and the parallel kiln each turned off,
// alone and together, before and after edits between searches, and the
// indexed query answers 1 exactly when the search reports a line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "prask.h"
#include "support/pattern_generator.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

struct EnvSet {
    explicit EnvSet(std::vector<const char*> names) : names_(std::move(names)) {
        for (const char* name : names_) ::setenv(name, "1", 1);
    }
    ~EnvSet() {
        for (const char* name : names_) ::unsetenv(name);
    }
    std::vector<const char*> names_;
};

struct Query {
    std::string pattern;
    uint32_t flags = 0;
};

int collect(void* user, const Hit* hit) {
    auto& out = *static_cast<std::string*>(user);
    out.append(reinterpret_cast<const char*>(hit->path), hit->path_len);
    out += ":" + std::to_string(hit->line_number) + ":";
    for (uint64_t i = 0; i < hit->span_count; ++i) {
        out += std::to_string(hit->spans[i].start) + "-" + std::to_string(hit->spans[i].end) + ",";
    }
    out += "\n";
    return 0;
}

// The hits as text, or "status N" when the search did not complete.
std::string hitsOf(EngineHandle* handle, const Query& q) {
    SearchOptions options{sizeof(SearchOptions), q.flags, 0, 0, 0};
    std::string out;
    const int status = abiSearch(handle, q.pattern.data(), q.pattern.size(), &options, collect, &out);
    return status < 0 ? "status " + std::to_string(status) : out;
}

int indexedAnswer(EngineHandle* handle, const Query& q) {
    SearchOptions options{sizeof(SearchOptions), q.flags | SEARCH_INDEXED_QUERY, 0, 0, 0};
    return abiSearch(handle, q.pattern.data(), q.pattern.size(), &options, nullptr, nullptr);
}

std::string literalShape(PatternGenerator& g, int depth = 0) {
    static const char* const kWords[] = {"foo", "bar", "abc", "b\\.c", "FOO", "a1_", "bar1"};
    static const char* const kGaps[] = {".*", "\\w*", "[a-c]+", " ?", "\\d*", "", "[^x]", "\\s"};
    auto word = [&] { return std::string(kWords[g.pick(7)]); };
    auto gap = [&] { return std::string(kGaps[g.pick(8)]); };
    switch (depth >= 2 ? g.pick(2) : g.pick(5)) {
        case 0: return word();
        case 1: return word() + gap() + word();
        case 2: return "(?:" + literalShape(g, depth + 1) + "|" + literalShape(g, depth + 1) + ")";
        case 3: return "(?:" + literalShape(g, depth + 1) + ")+" + gap() + word();
        default: return literalShape(g, depth + 1) + gap() + literalShape(g, depth + 1);
    }
}

std::vector<Query> generatedQueries(uint32_t seed, int count) {
    std::vector<Query> queries;
    for (int i = 0; i < count; ++i) {
        const PatternFlavour flavour = i % 3 == 0 ? PatternFlavour::Unicode : PatternFlavour::Literal;
        PatternGenerator g(seed * 5000 + i, flavour);
        Query q;
        if (i % 2 == 0) {
            q.pattern = literalShape(g);
        } else if (g.pick(5) == 0) {
            q.pattern = g.text();
            q.flags |= SEARCH_FIXED_STRINGS;
        } else {
            q.pattern = g.pattern();
        }
        if (g.coin()) q.flags |= SEARCH_IGNORE_CASE;
        if (g.pick(8) == 0) q.flags |= SEARCH_WHOLE_WORDS;
        if (flavour != PatternFlavour::Unicode && g.pick(4) == 0) q.flags |= SEARCH_NO_UNICODE;
        if (g.pick(6) == 0) q.flags |= SEARCH_INVERT_MATCH;
        queries.push_back(std::move(q));
    }
    return queries;
}

std::string describe(const Query& q) { return "/" + q.pattern + "/ flags " + std::to_string(q.flags); }

void expectSameHits(EngineHandle* handle, const std::vector<Query>& queries) {
    for (const Query& q : queries) {
        const std::string plain = hitsOf(handle, q);
        for (const std::vector<const char*>& off :
             {std::vector<const char*>{"ZODE_NO_COVER"}, {"ZODE_NO_CREST"}, {"ZODE_NO_COVER", "ZODE_NO_CREST"}}) {
            EnvSet env(off);
            EXPECT_EQ(hitsOf(handle, q), plain) << describe(q) << " with " << off.size() << " off, first " << off[0];
        }
        if (plain.starts_with("status")) continue;
        EXPECT_EQ(indexedAnswer(handle, q), plain.empty() ? 0 : 1) << describe(q);
    }
}

void writeGeneratedTree(const TempDir& dir, uint32_t seed, int files) {
    PatternGenerator unicode(seed, PatternFlavour::Unicode);
    PatternGenerator literal(seed + 1, PatternFlavour::Literal);
    for (int f = 0; f < files; ++f) {
        std::string text;
        for (int line = unicode.pick(10) + 1; line > 0; --line) {
            text += (line % 2 ? unicode : literal).text();
            text += '\n';
        }
        dir.write("d" + std::to_string(f % 5) + "/f" + std::to_string(f) + ".txt", text);
    }
}

EngineHandle* openHandle(const std::vector<std::string>& roots) {
    std::vector<const char*> names;
    for (const std::string& root : roots) names.push_back(root.c_str());
    EngineHandle* handle = nullptr;
    EXPECT_EQ(abiOpen(names.data(), names.size(), &handle), 0);
    return handle;
}

// One ctest entry per tree and half of its 120 queries.
struct TreeQueries {
    uint32_t seed;
    int half;
};

class SearchIndexNetTrees : public testing::TestWithParam<TreeQueries> {};

TEST_P(SearchIndexNetTrees, GeneratedTrees) {
    constexpr int kQueries = 120;
    const TreeQueries param = GetParam();
    TempDir dir;
    writeGeneratedTree(dir, param.seed, 80);
    ScopedCwd cwd(dir.path());
    EngineHandle* handle = openHandle({"."});
    ASSERT_NE(handle, nullptr);
    const std::vector<Query> all = generatedQueries(param.seed, kQueries);
    const auto first = all.begin() + param.half * (kQueries / 2);
    expectSameHits(handle, std::vector<Query>(first, first + kQueries / 2));
    abiClose(handle);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndHalves, SearchIndexNetTrees,
                         testing::Values(TreeQueries{1, 0}, TreeQueries{1, 1}, TreeQueries{2, 0}, TreeQueries{2, 1}),
                         [](const testing::TestParamInfo<TreeQueries>& info) {
                             return "Seed" + std::to_string(info.param.seed) + "Half" +
                                    std::to_string(info.param.half);
                         });

// Edits between searches: the rewritten and new files are re-read, outside
// the postings, and meet the crest sieve by their records; the hits stay the
// same with the sieve off.
TEST(SearchIndexNet, EditsBetweenSearches) {
    TempDir dir;
    writeGeneratedTree(dir, 7, 50);
    ScopedCwd cwd(dir.path());
    EngineHandle* handle = openHandle({"."});
    ASSERT_NE(handle, nullptr);
    const std::vector<Query> queries = generatedQueries(7, 30);
    expectSameHits(handle, queries);
    writeGeneratedTree(dir, 57, 70);
    std::filesystem::remove(dir.path() / "d1/f11.txt");
    expectSameHits(handle, queries);
    abiClose(handle);
}

// A match across a line end is no reported line, so the indexed query does
// not count it either.
TEST(SearchIndexNet, IndexedQueryTestsWithinLines) {
    TempDir dir;
    dir.write("a.txt", "alpha\nbeta\n");
    ScopedCwd cwd(dir.path());
    EngineHandle* handle = openHandle({"."});
    ASSERT_NE(handle, nullptr);
    const Query across{"alpha\\sbeta", 0};
    EXPECT_EQ(hitsOf(handle, across), "");
    EXPECT_EQ(indexedAnswer(handle, across), 0);
    EXPECT_EQ(indexedAnswer(handle, Query{"alpha", 0}), 1);
    EXPECT_EQ(indexedAnswer(handle, Query{"gamma", 0}), 0);
    abiClose(handle);
}

// A new store generation reopens the store: its postings and crests come
// with its file table, or the planner would look the new files up in the old
// files' postings.
TEST(SearchIndexNet, AReopenedStoreBringsItsPostings) {
    TempDir dir;
    dir.write(".zode/pair.gen", "g1\n");
    dir.write("a.txt", "alpha\n");
    ScopedCwd cwd(dir.path());
    EngineHandle* handle = openHandle({"."});
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(hitsOf(handle, Query{"alpha", 0}), "./a.txt:1:0-5,\n");
    std::filesystem::remove(dir.path() / "a.txt");
    dir.write("b.txt", "beta 12345678\n");
    dir.write(".zode/pair.gen", "g2\n");
    // Files older than the reopened store's reference time are served from its
    // table, not re-read one by one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(hitsOf(handle, Query{"beta", 0}), "./b.txt:1:0-4,\n");
    EXPECT_EQ(hitsOf(handle, Query{"[0-9]{8}", 0}), "./b.txt:1:5-13,\n");
    EXPECT_EQ(indexedAnswer(handle, Query{"beta", 0}), 1);
    abiClose(handle);
}

TEST(SearchIndexNet, RealSourcesWithEitherKiln) {
    const std::string root = std::string(PRASK_TEST_SOURCE_DIR) + "/..";
    const std::vector<std::string> roots = {root + "/src", root + "/tests", "/usr/include/c++/12/bits"};
    const std::vector<Query> queries = {
        {"runKiln", 0},
        {"EXPORT_SYMBOL\\(\\w+_init\\)", 0},
        {"[a-z]+_[0-9]{2,}[a-z]", 0},
        {"std::(vector|span)<uint(8|16|32)_t>", 0},
        {"(?:foo|bar|baz)+qux", 0},
        {"TEST\\(Kiln", SEARCH_IGNORE_CASE},
        {"a{3}", SEARCH_FIXED_STRINGS | SEARCH_IGNORE_CASE},
        {"zzzzqqq", 0},
        {"namespace", SEARCH_WHOLE_WORDS},
    };
    EngineHandle* parallel = openHandle(roots);
    ASSERT_NE(parallel, nullptr);
    expectSameHits(parallel, queries);
    EngineHandle* sequential = nullptr;
    {
        EnvSet env({"ZODE_NO_KILN"});
        sequential = openHandle(roots);
    }
    ASSERT_NE(sequential, nullptr);
    for (const Query& q : queries) EXPECT_EQ(hitsOf(sequential, q), hitsOf(parallel, q)) << describe(q);
    abiClose(sequential);
    abiClose(parallel);
}

}  // namespace
}  // namespace prask::test
