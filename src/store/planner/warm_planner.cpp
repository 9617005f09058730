#include "store/planner/warm_planner.h"

#include <new>
#include <numeric>
#include <optional>
#include <string>

#include "common/env.h"
#include "pattern/syntax/pattern_parser.h"
#include "store/crest/query_crest.h"
#include "store/planner/trigram_cover.h"
#include "store/planner/warm_tiers.h"
#include "system/diagnostics.h"
#include "system/run_state.h"

namespace prask::store {
namespace {

void traceCount(std::string_view head, uint64_t count, uint64_t total) {
    if (!traceOn(TraceLens::Index)) return;
    std::string line(head);
    line.append(std::to_string(count)).append("/").append(std::to_string(total)).append("\n");
    emitTraceLine(line);
}

// What the planner reads of the pattern: its query crest and cover clauses.
// The text parsed is the one the matcher compiled: a caseless fixed string is
// parsed escaped, never as the raw pattern. A literal matcher, a PCRE2
// matcher or a text that does not parse gives neither.
struct PatternFacts {
    QueryCrest crest;
    CoverPlan cover;
};

PatternFacts patternFacts(const CompiledMatcher& matcher, bool usePostings) {
    PatternFacts facts;
    if (!matcher.is_regex || matcher.is_pcre2 || matcher.patternText().empty()) return facts;
    Result<SyntaxTree> tree = parsePattern(matcher.patternText(),
                                           ParseOptions{.case_insensitive = matcher.case_insensitive,
                                                        .unicode = matcher.unicode});
    if (!tree || tree->root == nullptr) return facts;
    if (Result<QueryCrest> crest = queryCrestOf(tree->root); crest) facts.crest = *crest;
    // The postings are case-sensitive: a caseless pattern gets no cover.
    const CoverSettings settings =
        matcher.case_insensitive || readEnvFlag("ZODE_NO_COVER") || !usePostings ? CoverSettings{} : kCoverOn;
    if (settings.enabled != 0) {
        if (Result<CoverPlan> cover = planTrigramCover(tree->root, settings); cover) facts.cover = std::move(*cover);
    }
    return facts;
}

}  // namespace

std::string_view warmTierName(WarmTier tier) {
    switch (tier) {
        case WarmTier::Cover: return "cover";
        case WarmTier::Filters: return "filters";
        case WarmTier::None: return "none";
    }
    return "none";
}

Result<WarmPlan> planWarmCandidates(const EngineState& engine, const CompiledMatcher& matcher,
                                    const PathFilters& filters) {
    const uint64_t fileCount = engine.files.size();
    // Unusable postings (too many pairs for their counts) name no file: every
    // file is read.
    const bool usePostings = engine.postings.usable && engine.postings.fileCount == fileCount;
    WarmPlan plan;
    std::optional<std::vector<uint32_t>> ids;
    try {
        PatternFacts facts = patternFacts(matcher, usePostings);
        if (!readEnvFlag("ZODE_NO_CREST")) plan.query_crest = facts.crest;
        if (usePostings && !facts.cover.clauses.empty()) {
            ids = coverTier(engine.postings, facts.cover.clauses);
            plan.tier = WarmTier::Cover;
        }
        if (usePostings && !ids) {
            ids = filtersTier(engine.postings, matcher);
            plan.tier = WarmTier::Filters;
        }
    } catch (const std::bad_alloc&) {
        ids.reset();
    }
    try {
        if (!ids) {
            plan.tier = WarmTier::None;
            ids.emplace(fileCount);
            std::iota(ids->begin(), ids->end(), uint32_t{0});
        }
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
    plan.candidates = std::move(*ids);
    plan.tierCount = plan.candidates.size();
    traceCount(std::string("prask: warm tier=").append(warmTierName(plan.tier)).append(" candidates="),
               plan.tierCount, fileCount);

    if (crestIsSelective(plan.query_crest) && engine.crests.size() == fileCount) {
        const uint64_t before = plan.candidates.size();
        std::erase_if(plan.candidates,
                      [&](uint32_t id) { return crestRejectsFile(plan.query_crest, engine.crests[id]); });
        traceCount("prask: warm sieve candidates=", plan.candidates.size(), before);
    }
    if (hasPathFilters(filters)) {
        std::erase_if(plan.candidates, [&](uint32_t id) { return !testPathFilters(filters, engine.files.paths[id]); });
    }
    return plan;
}

}  // namespace prask::store
