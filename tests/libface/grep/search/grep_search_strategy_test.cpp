// Each kind of candidate plan, forced on the standard search, prints what
// testing every line prints; a plan that misses matches prints otherwise, so
// the comparison (here and end to end) catches a faulty plan.
#include <gtest/gtest.h>

#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "libface/grep/search/candidate_plan.h"
#include "libface/grep/search/single_literal_plan.h"
#include "libface/grep/search/standard_search.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/matcher_builder.h"
#include "search/search_scratch.h"

namespace prask::grep {
namespace {

const std::string kText =
    "foo one\nbar two\n\nfoo_12x and bar\nnothing\nbaz foo\nx_99q\nbar\nfoo";

// The needle every matching line holds, as a walk would give it.
ProbeConfig prefilterOf(const CompiledMatcher& matcher) {
    if (!matcher.engine || !matcher.engine->needle.present) return {};
    const NeedleRecord& needle = matcher.engine->needle;
    return {needle.needle, needle.pair, needle.has_pair, needle.caseless, !needle.needle.empty()};
}

struct Searcher {
    CompiledMatcher matcher;
    SearchSettings settings;
    ProbeConfig prefilter;

    explicit Searcher(std::string_view pattern) {
        Result<CompiledMatcher> built = buildMatcher(MatcherOptions{.pattern = pattern});
        EXPECT_TRUE(built.has_value()) << pattern;
        matcher = std::move(*built);
        prefilter = prefilterOf(matcher);
    }

    std::optional<CandidatePlan> plan(CandidateKind kind) const {
        const SearchPlan search_plan = planSingleLiteral(matcher, false, false, kText);
        return candidatePlanOfKind(kind, settings, matcher, prefilter, search_plan);
    }

    std::string run(const CandidatePlan* plan) const {
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), matcher);
        EXPECT_TRUE(scratch.has_value());
        OutputSink sink;
        StandardSearch search;
        search.settings = &settings;
        search.matcher = &matcher;
        search.prefilter = prefilter;
        search.sink = &sink;
        search.list_paths = false;
        search.forced_plan = plan;
        search.strategy = plan != nullptr ? SearchStrategy::Auto : SearchStrategy::LineTable;
        return printStandardLines(search, *scratch, "t", kText).output;
    }
};

// Output modes and forms that take the fast path, and some that narrow the
// line table instead.
void setMode(SearchSettings& s, int mode) {
    s.line_number = true;
    switch (mode) {
        case 0: break;
        case 1: s.output_mode = OutputMode::CountLines; break;
        case 2: s.output_mode = OutputMode::CountMatches; break;
        case 3: s.only_matching = true; break;
        case 4: s.output_mode = OutputMode::FilesWithMatch; break;
        case 5: s.after_context = 1; break;  // the line table, narrowed by the plan
        case 6: s.output_mode = OutputMode::PassthruLines, s.passthru = true; break;
    }
}
constexpr int kModes = 7;

TEST(GrepSearchStrategyTest, EveryPlanKindPrintsWhatEveryLineTestedPrints) {
    struct Case {
        std::string pattern;
        CandidateKind kind;
    };
    const Case cases[] = {
        {"foo|bar", CandidateKind::LiteralSet},           // exact set
        {"[a-z]+_[0-9]{2,}[a-z]", CandidateKind::LiteralSet},  // required literals
        {"fo+[ _]", CandidateKind::SingleLiteral},
        {"^foo", CandidateKind::LineStartLiteral},
        {"[xf][a-z_]*[0-9q]", CandidateKind::FirstByteSet},
    };
    for (const Case& test : cases) {
        for (int mode = 0; mode < kModes; ++mode) {
            Searcher searcher(test.pattern);
            setMode(searcher.settings, mode);
            std::optional<CandidatePlan> plan = searcher.plan(test.kind);
            ASSERT_TRUE(plan.has_value()) << test.pattern;
            const std::string expected = searcher.run(nullptr);
            EXPECT_NE(expected, "") << test.pattern << " mode " << mode;
            EXPECT_EQ(searcher.run(&*plan), expected) << test.pattern << " mode " << mode;
        }
    }
}

// A plan that skips some matches: each kind with one planted fault. Only
// the files-with-match mode may still print the same, from another line.
TEST(GrepSearchStrategyTest, AFaultyPlanOfEachKindShows) {
    struct Case {
        std::string pattern;
        CandidateKind kind;
        void (*plant)(CandidatePlan&, ByteSetPlan&);
    };
    const Case cases[] = {
        {"foo|bar", CandidateKind::LiteralSet,
         [](CandidatePlan& plan, ByteSetPlan&) { plan.literals = {"foo", "bzr"}; }},
        {"fo+[ _]", CandidateKind::SingleLiteral, [](CandidatePlan& plan, ByteSetPlan&) { plan.needle = "foo_"; }},
        {"^foo", CandidateKind::LineStartLiteral, [](CandidatePlan& plan, ByteSetPlan&) { plan.needle = "\nfoo_"; }},
        {"[xf][a-z_]*[0-9q]", CandidateKind::FirstByteSet,
         [](CandidatePlan& plan, ByteSetPlan& bytes) {
             ByteSet without_x = plan.first_bytes->set;
             without_x.erase('x');
             bytes = makeByteSetPlan(without_x);
             plan.first_bytes = &bytes;
         }},
    };
    for (const Case& test : cases) {
        int caught = 0;
        for (int mode = 0; mode < kModes; ++mode) {
            Searcher searcher(test.pattern);
            setMode(searcher.settings, mode);
            std::optional<CandidatePlan> plan = searcher.plan(test.kind);
            ASSERT_TRUE(plan.has_value()) << test.pattern;
            ByteSetPlan bytes;
            test.plant(*plan, bytes);
            plan->has_pair = false;  // the pair was placed for the original needle
            caught += searcher.run(&*plan) != searcher.run(nullptr) ? 1 : 0;
        }
        EXPECT_EQ(caught, kModes - 1) << test.pattern;
    }
}

}  // namespace
}  // namespace prask::grep
