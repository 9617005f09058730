// The soundness net of the warm planner: over generated trees and a slice of
// real sources (this repository's and the C++ library's headers), for generated patterns under every matcher mode,
// every file in which a plain scan finds a match is a candidate, and every
// re-read file with a match passes the sieve by its record's crest, with the
// cover, the crest sieve and the parallel kiln each on or off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"
#include "store/planner/warm_planner.h"
#include "store/reconcile.h"
#include "store/state/engine_state.h"
#include "support/pattern_generator.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

using test::PatternFlavour;
using test::PatternGenerator;

struct EnvFlag {
    EnvFlag(const char* name, bool on) : name_(name) {
        if (on) ::setenv(name, "1", 1);
        else ::unsetenv(name);
    }
    ~EnvFlag() { ::unsetenv(name_); }
    const char* name_;
};

std::unique_ptr<EngineState> openTree(const std::vector<std::string>& roots) {
    auto state = openStore(roots);
    EXPECT_TRUE(state.has_value());
    return state ? std::move(*state) : nullptr;
}

struct NetCase {
    std::string pattern;
    MatcherOptions options;
};

std::string describe(const NetCase& c) {
    std::string flags;
    if (c.options.fixed_strings) flags += " fixed";
    if (c.options.case_insensitive) flags += " i";
    if (c.options.unicode) flags += " u";
    if (c.options.whole_word) flags += " ww";
    if (c.options.use_pcre2) flags += " pcre2";
    return "/" + c.pattern + "/" + flags;
}

// Words of the generated lines joined by gaps, in alternations and repeats:
// the shapes that give the cover several clauses and pieces.
std::string literalShape(PatternGenerator& g, int depth = 0) {
    static const char* const kWords[] = {"foo", "bar", "abc", "b\\.c", "FOO", "a1_", "bar1"};
    static const char* const kGaps[] = {".*", "\\w*", "[a-c]+", " ?", "\\d*", "", "[^x]", "(?:ab)?"};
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

std::vector<NetCase> generatedCases(uint32_t seed, int count) {
    std::vector<NetCase> cases;
    for (int i = 0; i < count / 2; ++i) {
        PatternGenerator generator(seed * 7000 + i, PatternFlavour::Literal);
        NetCase c;
        c.pattern = literalShape(generator);
        c.options.case_insensitive = generator.pick(6) == 0;
        cases.push_back(std::move(c));
    }
    for (int i = 0; i < count; ++i) {
        const PatternFlavour flavour = i % 3 == 2 ? PatternFlavour::Unicode : PatternFlavour::Literal;
        PatternGenerator generator(seed * 1000 + i, flavour);
        NetCase c;
        c.options.fixed_strings = generator.pick(6) == 0;
        c.pattern = c.options.fixed_strings ? generator.text() : generator.pattern();
        c.options.case_insensitive = generator.coin();
        c.options.unicode = flavour == PatternFlavour::Unicode || generator.coin();
        c.options.whole_word = generator.pick(8) == 0;
        c.options.use_pcre2 = !c.options.fixed_strings && generator.pick(8) == 0;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The files a plain scan finds a match in that the planner left out.
std::vector<std::string> missedFiles(const EngineState& state, const NetCase& c) {
    MatcherOptions options = c.options;
    options.pattern = c.pattern;
    Result<CompiledMatcher> matcher = buildMatcher(options);
    if (!matcher) return {};
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    if (!scratch) return {"(no scratch)"};
    Result<WarmPlan> plan = planWarmCandidates(state, *matcher);
    if (!plan) return {"(no plan)"};
    std::vector<std::string> missed;
    for (uint32_t id = 0; id < state.files.size(); ++id) {
        if (!containsMatch(*matcher, state.files.contents[id], *scratch)) continue;
        if (!std::ranges::binary_search(plan->candidates, id)) missed.emplace_back(state.files.paths[id]);
    }
    // Re-read files are outside the postings: the query crest alone screens
    // them, against the crest of their record.
    for (const auto& [path, record] : state.file_records) {
        if (record.removed || !containsMatch(*matcher, record.content, *scratch)) continue;
        if (crestRejectsFile(plan->query_crest, record.crest)) missed.push_back(path + " (re-read)");
    }
    return missed;
}

void expectSound(const EngineState& state, const std::vector<NetCase>& cases) {
    for (bool noCover : {false, true}) {
        for (bool noCrest : {false, true}) {
            EnvFlag cover("ZODE_NO_COVER", noCover);
            EnvFlag crest("ZODE_NO_CREST", noCrest);
            for (const NetCase& c : cases) {
                const std::vector<std::string> missed = missedFiles(state, c);
                EXPECT_TRUE(missed.empty()) << describe(c) << " cover " << !noCover << " crest " << !noCrest
                                            << ": " << missed.size() << " missed, first " << missed.front();
            }
        }
    }
}

// Files of generated lines: the words, classes and non-ASCII text the
// generated patterns ask for.
void writeGeneratedTree(const test::TempDir& dir, uint32_t seed, int files) {
    PatternGenerator generator(seed, PatternFlavour::Unicode);
    PatternGenerator literal(seed + 1, PatternFlavour::Literal);
    for (int f = 0; f < files; ++f) {
        std::string text;
        for (int line = generator.pick(12); line > 0; --line) {
            text += (line % 2 ? generator : literal).text();
            text += '\n';
        }
        if (!text.empty()) dir.write("d" + std::to_string(f % 7) + "/f" + std::to_string(f) + ".txt", text);
    }
}

TEST(WarmPlannerNet, GeneratedTrees) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        test::TempDir dir;
        writeGeneratedTree(dir, seed, 150);
        auto state = openTree({dir.str()});
        ASSERT_NE(state, nullptr);
        expectSound(*state, generatedCases(seed, 150));
    }
}

// Files rewritten with other generated lines, and new ones, read again by a
// reconcile: their records carry the crests the sieve tests.
TEST(WarmPlannerNet, ReReadFiles) {
    for (uint32_t seed = 4; seed <= 5; ++seed) {
        test::TempDir dir;
        writeGeneratedTree(dir, seed, 60);
        auto state = openTree({dir.str()});
        ASSERT_NE(state, nullptr);
        writeGeneratedTree(dir, seed + 100, 90);
        dir.write("bom.txt", "\xEF\xBB\xBF" "caf\xC3\xA9 12345 foo_bar\n");
        {
            std::unique_lock exclusive(state->snapshot_lock);
            auto outcome = reconcileIndex(*state);
            ASSERT_TRUE(outcome.has_value() && outcome->complete);
            ASSERT_GE(outcome->reread, 30u);
        }
        expectSound(*state, generatedCases(seed, 120));
    }
}

std::vector<NetCase> sourceCases() {
    std::vector<NetCase> cases = generatedCases(99, 60);
    const char* const patterns[] = {
        "runKiln",          "crest[A-Z][a-z]+",   "EXPECT_EQ\\(\\w+_[a-z]+", "return",
        "[a-z]+_[0-9]{2,}[a-z]", "std::(vector|span)<uint(8|16|32)_t>", "namespace prask::\\w+ \\{",
        "(?:foo|bar|baz)+qux", "\\bfor \\(", "TEST\\(Kiln",  "zzzzqqq",  "a{3}",
    };
    for (const char* pattern : patterns) {
        for (int mode = 0; mode < 3; ++mode) {
            NetCase c;
            c.pattern = pattern;
            c.options.case_insensitive = mode == 1;
            c.options.fixed_strings = mode == 2;
            cases.push_back(c);
        }
    }
    return cases;
}

TEST(WarmPlannerNet, RepositorySources) {
    const std::string root = std::string(PRASK_TEST_SOURCE_DIR) + "/..";
    const std::vector<std::string> roots = {root + "/src", root + "/tests", "/usr/include/c++/12/bits"};
    auto state = openTree(roots);
    ASSERT_NE(state, nullptr);
    ASSERT_GT(state->files.totalBytes, 4u << 20) << "the slice should reach the parallel kiln";
    const std::vector<NetCase> cases = sourceCases();
    expectSound(*state, cases);

    // The sequential kiln's postings are the same bytes, so they plan the same.
    EnvFlag noKiln("ZODE_NO_KILN", true);
    auto sequential = openTree(roots);
    ASSERT_NE(sequential, nullptr);
    EXPECT_EQ(sequential->postings.keys, state->postings.keys);
    EXPECT_EQ(sequential->postings.offsets, state->postings.offsets);
    EXPECT_EQ(sequential->postings.counts, state->postings.counts);
    EXPECT_EQ(sequential->postings.postingBytes, state->postings.postingBytes);
}

}  // namespace
}  // namespace prask::store
