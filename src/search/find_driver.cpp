/*
 * Finds the next match with exact bounds by routing each matcher to a substring search, to PCRE2
 * or to the own engine. For an own engine, findEngineMatchFrom chooses the text to search, one
 * line at a time or the whole haystack, and findMatchInWindow tries the engines on it from
 * cheapest to most general. Spans found in a line are shifted back to haystack offsets. The
 * scratch is changed by searches, so two searches must not use one at the same time.
 */
#include "search/find_driver.h"

#include <algorithm>

#include "pattern/prefilter/byte_pair_plan.h"
#include "search/bounds_dfa.h"
#include "search/class_run.h"
#include "search/multi_literal.h"
#include "search/nfa_find.h"
#include "search/substring.h"

namespace prask {

namespace {

constexpr uint32_t kSkipSetMinScore = 262144;

// One literal: the pair plan is calibrated once per haystack and window end.
std::optional<MatchSpan> findOneLiteral(std::string_view literal, bool plan_pairs, PlanCache& plan,
                                        std::string_view haystack, uint64_t start, uint64_t end) {
    // Cutting only the tail keeps a hit from reaching past the window while its offset still
    // counts from the haystack's beginning.
    const std::string_view window = haystack.substr(0, end);
    // `start` is not part of the key, so a loop advancing through one haystack calibrates once.
    // Lines searched one by one differ in address, so each line searched gets its own calibration.
    if (plan.haystack != haystack.data() || plan.end != end) {
        plan.haystack = haystack.data();
        plan.end = end;
        // A literal of one byte has no two positions to pair and goes to the plain search.
        plan.has_pair = literal.size() > 1 && plan_pairs;
        if (plan.has_pair) plan.pair = calibrateBytePair(window, literal, defaultBytePair(literal));
    }
    const Position hit = plan.has_pair ? findSubstringWithPair(window, start, literal, plan.pair)
                                       : findSubstring(window, start, literal);
    if (!hit) return std::nullopt;
    return MatchSpan{*hit, *hit + literal.size()};
}

// Several literals: at the leftmost hit, the first literal in list order that
// stands there decides the end.
std::optional<MatchSpan> findLiteralSet(LiteralList literals, std::string_view haystack, uint64_t start,
                                        uint64_t end) {
    const std::string_view window = haystack.substr(0, end);
    const Position hit = findAnyLiteral(window, start, literals);
    if (!hit) return std::nullopt;
    // List order, not length, picks the winner: at "abc" the list "ab", "abc" gives a span of 2
    // bytes, and the list "abc", "ab" one of 3.
    for (std::string_view literal : literals) {
        if (window.substr(*hit).starts_with(literal)) return MatchSpan{*hit, *hit + literal.size()};
    }
    return std::nullopt;
}

// findClassRun can only answer with a span or with none, not with "undecided". A record that is
// inexact, or that is not byte-exact and has no code point ranges, is therefore left to the later
// engines.
bool classRunDelimits(const ClassRunRecord* run) {
    return run && run->present && run->exact && (run->byte_exact || !run->code_point_ranges.empty());
}

}  // namespace

FindProgram findProgramOf(const PatternEngine& engine) {
    FindProgram program;
    // findMatchInWindow answers from the literal set without consulting another engine, so the
    // prefilter list is taken over only when the engine has exact literals.
    if (!engine.exact_literals.empty()) program.literal_set = engine.prefilter_list;
    // Borrowed, like the bounds DFA below: the program must not outlive the engine.
    program.class_run = &engine.class_run;
    program.required_literal = engine.needle;
    program.skip_lines_by_literal = engine.needle.present;
    program.line_strategy = engine.matches_stay_in_lines;
    program.nfa.nfa = engine.nfa.states;
    program.nfa.start_nfa = engine.nfa.start;
    program.nfa.multi_line = engine.multi_line;
    program.nfa.unicode_word = engine.unicode;
    program.nfa.no_restart = engine.line_anchored;
    program.bounds_dfa = engine.bounds_dfa.get();
    program.start_skip_set = engine.first_bytes;
    program.plan_pairs = engine.plan_pairs;
    return program;
}

const ByteSetPlan* selectSkipByteSet(const FindProgram& program) {
    const ByteSetPlan& set = program.start_skip_set;
    return !set.set.empty() && set.score >= kSkipSetMinScore ? &set : nullptr;
}

std::optional<MatchSpan> findMatchInWindow(const FindProgram& program, EngineScratch& scratch,
                                           const SearchWindow& window) {
    const std::string_view haystack = window.haystack;
    const uint64_t start = window.start;
    // Clamping comes before the comparison, so a start beyond the haystack is turned away too. A
    // start equal to the end goes on, since an empty match may lie there.
    const uint64_t end = std::min<uint64_t>(window.end, haystack.size());
    if (start > end) return std::nullopt;
    const NfaMatchProgram& nfa = program.nfa;
    // Outside multi-line mode an anchored pattern can match only at offset 0. When the haystack is
    // one line of a line walk, this also gives up on a line entered past its beginning, and the
    // walk moves to the next.
    const bool anchored = nfa.no_restart && !nfa.multi_line;
    if (anchored && start > 0) return std::nullopt;

    if (program.literal_set.size() == 1) {
        return findOneLiteral(program.literal_set[0], program.plan_pairs, scratch.plan, haystack, start, end);
    }
    if (program.literal_set.size() > 1) return findLiteralSet(program.literal_set, haystack, start, end);
    if (classRunDelimits(program.class_run)) return findClassRun(*program.class_run, haystack, start, end);

    if (!anchored) {
        // A match lies wholly between start and end and contains the literal, so its absence there
        // settles the answer. Its presence does not tell where the match begins, so the engines
        // below still search from `start`, not from the literal.
        if (program.required_literal.present &&
            !findNeedle(program.required_literal, haystack.substr(0, end), start)) {
            return std::nullopt;
        }
        if (program.bounds_dfa && scratch.bounds) {
            const BoundsResult bounds =
                findMatchBounds(*scratch.bounds, {haystack, start, end}, selectSkipByteSet(program));
            if (bounds.status == BoundsStatus::NoMatch) return std::nullopt;
            // Any other status falls through to the NFA, which searches the same window from the
            // same start.
            if (bounds.status == BoundsStatus::Found) return MatchSpan{bounds.start, bounds.end};
        }
    }
    return findNfaMatch(nfa, scratch.nfa, {haystack, start, end, anchored});
}

std::optional<MatchSpan> findEngineMatchFrom(const FindProgram& program, EngineScratch& scratch,
                                             std::string_view haystack, uint64_t start, FindCursor* cursor) {
    const uint64_t n = haystack.size();
    if (!program.line_strategy) return findMatchInWindow(program, scratch, {haystack, start, n});
    if (start > n) return std::nullopt;

    const bool by_literal = program.skip_lines_by_literal && program.required_literal.present;
    Position literal;
    if (by_literal) {
        // Throughout the walk, `literal` is the first occurrence at or after both `start` and the
        // current line's beginning once it has been refreshed below. Lines that end before it can
        // be passed over without running an engine.
        literal = findNeedle(program.required_literal, haystack, start);
        if (!literal) return std::nullopt;
    }
    // Lines before the one that holds `start` cannot hold the match, so the
    // walk begins there rather than at the top of the haystack.
    const bool in_known_line = cursor && cursor->known && cursor->start <= start && start <= cursor->end;
    uint64_t v = in_known_line ? cursor->start : lineStartOf(haystack, start);
    Position known_end = in_known_line ? Position(cursor->end) : std::nullopt;
    for (;;) {
        const uint64_t w = known_end ? *known_end : findByte(haystack, v, '\n').value_or(n);
        // The cursor's end holds for the first line only; later rounds must look for their own
        // '\n'.
        known_end.reset();
        if (by_literal && *literal < v) {
            literal = findNeedle(program.required_literal, haystack, v);
            if (!literal) return std::nullopt;
        }
        if (!by_literal || *literal < w) {
            const std::string_view line = haystack.substr(v, w - v);
            // The line is passed whole with an offset into it, so that anchors and word boundaries
            // see what precedes `start`. With start 8 and a line beginning at 5, the search begins
            // at 3; in later lines it begins at 0.
            const uint64_t from = start > v ? start - v : 0;
            if (auto span = findMatchInWindow(program, scratch, {line, from, line.size()})) {
                if (cursor) *cursor = {v, w, true};
                return MatchSpan{span->start + v, span->end + v};
            }
        }
        // Only the haystack's end stops the walk, so the empty rest after a final '\n' is searched
        // as well: for "a\n" the last round has v and w both at 2.
        if (w == n) return std::nullopt;
        v = w + 1;
    }
}

std::optional<MatchSpan> findPcre2MatchFrom(const CompiledMatcher& matcher, Pcre2Scratch& scratch,
                                            std::string_view haystack, uint64_t start) {
    if (start > haystack.size()) return std::nullopt;
    // PCRE2 wants a subject pointer even for an empty subject.
    const char* subject = haystack.empty() ? "" : haystack.data();
    // The start is given as an offset instead of cutting the subject, so lookbehinds and anchors
    // still see the text before it.
    const int result = pcre2_match(matcher.pcre2_code.get(), reinterpret_cast<PCRE2_SPTR>(subject), haystack.size(),
                                   start, 0, scratch.match_data.get(), scratch.match_context.get());
    // Zero is no failure: it says the match data had too few pairs for the groups, and the first
    // pair, the only one read here, is still set.
    if (result < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.match_data.get());
    return MatchSpan{ovector[0], ovector[1]};
}

std::optional<MatchSpan> findTextMatchFrom(const CompiledMatcher& matcher, ScratchHalf* scratch,
                                           std::string_view haystack, uint64_t start, FindCursor* cursor) {
    // The whole-text search differs from the ordinary one only for an own engine that is walked by
    // lines and whose pattern can step over '\n'; all other matchers are handed on.
    if (!matcher.is_regex || matcher.is_pcre2 || !matcher.engine || !matcher.engine->matches_stay_in_lines ||
        !matcher.engine->steps_over_line_feed)
        return findMatchFrom(matcher, scratch, haystack, start, cursor);
    EngineScratch* half = scratch ? std::get_if<EngineScratch>(scratch) : nullptr;
    if (!half) return std::nullopt;
    // The class run of a line-mode engine leaves '\n' out of its class; the
    // literals, the bounds DFA and the NFA read the pattern as it is.
    FindProgram program = findProgramOf(*matcher.engine);
    program.line_strategy = false;
    program.class_run = nullptr;
    // The cursor is left out because it describes a line, and no lines are walked here.
    return findEngineMatchFrom(program, *half, haystack, start);
}

MatchFinder::MatchFinder(const CompiledMatcher& matcher) : matcher_(&matcher) {
    // For literal and PCRE2 matchers the program stays empty. It points into the matcher's engine,
    // which is why the matcher has to outlive the finder.
    if (matcher.is_regex && !matcher.is_pcre2 && matcher.engine) program_ = findProgramOf(*matcher.engine);
}

std::optional<MatchSpan> MatchFinder::find(ScratchHalf* scratch, std::string_view haystack, uint64_t start,
                                           FindCursor* cursor) const {
    const CompiledMatcher& matcher = *matcher_;
    if (!matcher.is_regex) {
        // Plain literals need no scratch, so a null one is accepted on this path; the paths below
        // report no match without the right half.
        const Position hit = matcher.has_pair ? findSubstringWithPair(haystack, start, matcher.needle, matcher.pair)
                                              : findSubstring(haystack, start, matcher.needle);
        if (!hit) return std::nullopt;
        return MatchSpan{*hit, *hit + matcher.needle.size()};
    }
    if (matcher.is_pcre2) {
        Pcre2Scratch* half = scratch ? std::get_if<Pcre2Scratch>(scratch) : nullptr;
        if (!half) return std::nullopt;
        return findPcre2MatchFrom(matcher, *half, haystack, start);
    }
    EngineScratch* half = scratch && program_ ? std::get_if<EngineScratch>(scratch) : nullptr;
    if (!half) return std::nullopt;
    return findEngineMatchFrom(*program_, *half, haystack, start, cursor);
}

std::optional<MatchSpan> findMatchFrom(const CompiledMatcher& matcher, ScratchHalf* scratch,
                                       std::string_view haystack, uint64_t start, FindCursor* cursor) {
    return MatchFinder(matcher).find(scratch, haystack, start, cursor);
}

}  // namespace prask
