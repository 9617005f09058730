/*
 * Chooses one cheap way to find where a match can start and runs it over a buffer.
 * chooseCandidatePlan takes a literal set when there is one, otherwise the rarer of the line-start
 * needle and the prefilter's needle, and last a sparse first-byte set; having no plan is a valid
 * answer. findNextCandidate then dispatches on the plan's kind, findNextLiteral adds which literal
 * stands at the hit, and countExactHits steps through a line with it. Hits may be counted as
 * matches only once isExactPlan has accepted the plan.
 */
#include "libface/grep/search/candidate_plan.h"

#include <algorithm>
#include <climits>

#include "common/byte_tables.h"
#include "libface/grep/print/line_spans.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/multi_literal.h"
#include "search/skip_set.h"

namespace prask::grep {

namespace {

// A first-byte set whose members lie at least this far apart on average
// (score's high half is the spacing) is worth skipping to.
constexpr uint32_t kSparseFirstBytes = 2097151;

// The views point into the strings passed in, so these must outlive every plan built from the
// result; a temporary vector would leave them dangling.
std::vector<std::string_view> viewsOf(const std::vector<std::string>& literals) {
    return {literals.begin(), literals.end()};
}

// Lower is rarer; an empty needle never wins.
int64_t needleRank(std::string_view needle) {
    if (needle.empty()) return INT32_MAX;
    if (needle.size() == 1) return kByteRankTable[static_cast<uint8_t>(needle[0])];
    return pickRareBytePair(needle).score;
}

// The pair is read only when the set has one literal, through findSingle; findAnyLiteral takes
// several literals without it. caseless keeps its default, so these literals are compared byte for
// byte.
CandidatePlan literalSetPlan(std::vector<std::string_view> literals, const SearchPlan& search_plan, bool exact) {
    CandidatePlan plan;
    plan.kind = CandidateKind::LiteralSet;
    plan.literals = std::move(literals);
    plan.pair = search_plan.pair;
    plan.has_pair = search_plan.present;
    plan.from_exact_set = exact;
    return plan;
}

Position findSingle(const CandidatePlan& plan, std::string_view needle, std::string_view buffer, uint64_t start) {
    if (plan.caseless) return findSubstringNoCase(buffer, start, needle);
    if (plan.has_pair) return findSubstringWithPair(buffer, start, needle, plan.pair);
    return findSubstring(buffer, start, needle);
}

bool startsWithLiteral(const CandidatePlan& plan, std::string_view buffer, std::string_view literal) {
    if (buffer.size() < literal.size()) return false;
    if (!plan.caseless) return buffer.starts_with(literal);
    return std::equal(literal.begin(), literal.end(), buffer.begin(), [](char want, char have) {
        const auto byte = static_cast<unsigned char>(have);
        // Only the buffer's side is folded, the literal being lower case already: 'Q' becomes 'q',
        // and bytes outside A to Z, including those of multi-byte characters, must agree exactly.
        const char lowered = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : have;
        return lowered == want;
    });
}

std::optional<CandidatePlan> literalSetCandidates(const SearchSettings& settings, const CompiledMatcher& matcher,
                                                  const SearchPlan& search_plan) {
    // A case-sensitive fixed string is searched as its own needle: it is an
    // exact set of one literal.
    if (!matcher.is_regex && !matcher.is_pcre2) return literalSetPlan({matcher.needle}, search_plan, true);
    const PatternEngine* engine = matcher.is_pcre2 ? nullptr : matcher.engine.get();
    // An exact set is taken even under multi_line or no_literal_plan, which hold back only the
    // required literals below.
    if (engine != nullptr && !engine->exact_literals.empty())
        return literalSetPlan(viewsOf(engine->exact_literals), search_plan, true);
    if (settings.multi_line || settings.no_literal_plan) return std::nullopt;
    const std::vector<std::string>& required = engine != nullptr ? engine->literals : matcher.literals;
    if (required.empty()) return std::nullopt;
    return literalSetPlan(viewsOf(required), search_plan, false);
}

std::optional<CandidatePlan> lineStartCandidates(const SearchSettings& settings,
                                                 const CompiledMatcher& matcher) {
    const PatternEngine* engine = matcher.is_pcre2 ? nullptr : matcher.engine.get();
    if (engine == nullptr || settings.multi_line || settings.null_data || !engine->line_start_needle.present)
        return std::nullopt;
    const NeedleRecord& line_start = engine->line_start_needle;
    CandidatePlan plan;
    plan.kind = CandidateKind::LineStartLiteral;
    plan.needle = line_start.needle;
    plan.pair = line_start.pair;
    plan.has_pair = line_start.has_pair;
    plan.caseless = line_start.caseless;
    return plan;
}

std::optional<CandidatePlan> prefilterCandidates(const ProbeConfig& prefilter) {
    if (!prefilter.present || prefilter.needle.empty()) return std::nullopt;
    CandidatePlan plan;
    plan.kind = CandidateKind::SingleLiteral;
    plan.needle = prefilter.needle;
    plan.pair = prefilter.pair_plan;
    plan.has_pair = prefilter.use_pair;
    plan.caseless = prefilter.caseless;
    return plan;
}

// Every match begins with a byte of the set; `sparse_only` keeps only sets
// whose members are rare enough to be worth skipping to.
std::optional<CandidatePlan> firstByteCandidates(const SearchSettings& settings, const CompiledMatcher& matcher,
                                                 bool sparse_only) {
    const PatternEngine* engine = matcher.is_pcre2 ? nullptr : matcher.engine.get();
    // A pattern that can match empty can match where no byte of the set stands, so skipping to the
    // set would lose matches.
    if (engine == nullptr || settings.multi_line || canMatchEmpty(matcher) || engine->first_bytes.set.count() == 0)
        return std::nullopt;
    // The limit is 32 * 65536 - 1, so a set passes from a spacing of 32 in the high half on; a
    // spacing of 31 with a low half of 65535 equals the limit and is refused.
    if (sparse_only && engine->first_bytes.score <= kSparseFirstBytes) return std::nullopt;
    CandidatePlan plan;
    plan.kind = CandidateKind::FirstByteSet;
    plan.first_bytes = &engine->first_bytes;
    return plan;
}

}  // namespace

std::optional<CandidatePlan> chooseCandidatePlan(const SearchSettings& settings, const CompiledMatcher& matcher,
                                                 const ProbeConfig& prefilter, const SearchPlan& search_plan) {
    if (std::optional<CandidatePlan> plan = literalSetCandidates(settings, matcher, search_plan)) return plan;
    std::optional<CandidatePlan> line_start = lineStartCandidates(settings, matcher);
    std::optional<CandidatePlan> needle = prefilterCandidates(prefilter);
    // substr(1) drops the terminator that opens the line-start needle, so that both needles are
    // ranked on their literal bytes alone.
    if (line_start) {
        // The rarer needle wins; a tie goes to the line start.
        if (!needle || needleRank(line_start->needle.substr(1)) <= needleRank(needle->needle)) return line_start;
        return needle;
    }
    if (needle) return needle;
    return firstByteCandidates(settings, matcher, true);
}

std::optional<CandidatePlan> candidatePlanOfKind(CandidateKind kind, const SearchSettings& settings,
                                                 const CompiledMatcher& matcher, const ProbeConfig& prefilter,
                                                 const SearchPlan& search_plan) {
    switch (kind) {
        case CandidateKind::LiteralSet:
            return literalSetCandidates(settings, matcher, search_plan);
        case CandidateKind::SingleLiteral:
            return prefilterCandidates(prefilter);
        case CandidateKind::LineStartLiteral:
            return lineStartCandidates(settings, matcher);
        case CandidateKind::FirstByteSet:
            return firstByteCandidates(settings, matcher, false);
    }
    return std::nullopt;
}

Position findNextCandidate(const CandidatePlan& plan, std::string_view buffer, uint64_t start) {
    switch (plan.kind) {
        case CandidateKind::LiteralSet:
            if (plan.literals.size() == 1) return findSingle(plan, plan.literals[0], buffer, start);
            return findAnyLiteral(buffer, start, plan.literals);
        case CandidateKind::SingleLiteral:
            return findSingle(plan, plan.needle, buffer, start);
        case CandidateKind::LineStartLiteral: {
            // The buffer's first line has no terminator before it.
            if (start == 0 && startsWithLiteral(plan, buffer, plan.needle.substr(1))) return 0;
            // The search begins one byte early because the needle starts with the terminator of
            // the line before. With start 5 and a terminator at 4, the hit is 4 and the result 5;
            // a search from 5 would miss that line.
            const Position hit = findSingle(plan, plan.needle, buffer, start == 0 ? 0 : start - 1);
            if (!hit) return std::nullopt;
            return *hit + 1;
        }
        case CandidateKind::FirstByteSet:
            return skipToByteSet(*plan.first_bytes, buffer, start);
    }
    return std::nullopt;
}

std::optional<LiteralHit> findNextLiteral(const CandidatePlan& plan, std::string_view buffer, uint64_t start) {
    const Position at = findNextCandidate(plan, buffer, start);
    if (!at) return std::nullopt;
    // The search gives only an offset, so the literals are tried there in turn: with "ab" before
    // "abc" in the list, "abcd" yields a span of two bytes. Plans of other kinds carry no literals
    // and end in nullopt.
    for (std::string_view literal : plan.literals) {
        if (buffer.substr(*at).starts_with(literal)) return LiteralHit{*at, *at + literal.size()};
    }
    return std::nullopt;
}

bool isExactPlan(const CandidatePlan& plan) {
    if (plan.kind != CandidateKind::LiteralSet || !plan.from_exact_set) return false;
    if (plan.literals.size() == 1) return true;
    for (size_t i = 0; i < plan.literals.size(); ++i) {
        if (plan.literals[i].empty()) return false;
        for (size_t j = 0; j < plan.literals.size(); ++j) {
            // Refuses "ab" with "abc", where a hit on the first leaves the match's length open,
            // and also a literal listed twice, as each copy is a prefix of the other.
            if (i != j && plan.literals[i].starts_with(plan.literals[j])) return false;
        }
    }
    return true;
}

uint64_t countExactHits(const CandidatePlan& plan, std::string_view line, bool had_terminator) {
    uint64_t count = 0;
    uint64_t pos = 0;
    // The bound is inclusive so that the empty literal can hit at the line's end: over "ab" it
    // counts 3 with a terminator and 2 without.
    while (pos <= line.size()) {
        const std::optional<LiteralHit> hit = findNextLiteral(plan, line, pos);
        if (!hit || hit->end > line.size()) break;
        if (hit->start == hit->end) {
            if (hit->start == line.size() && !had_terminator) break;
            ++count;
            pos = hit->start + 1;
            continue;
        }
        ++count;
        // Resuming at the hit's end keeps hits apart: "aa" in "aaa" counts once, as only one byte
        // is left from offset 2.
        pos = hit->end;
    }
    return count;
}

}  // namespace prask::grep
