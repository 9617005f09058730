#include "search/match_entry.h"

#include "bitstream/bitstream_runner.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/char_context.h"
#include "search/class_run.h"
#include "search/dense_dfa_scan.h"
#include "search/find_driver.h"
#include "search/multi_literal.h"
#include "search/shuffle_dfa.h"
#include "search/substring.h"

namespace prask {

namespace {

bool hasPrefilter(const PatternEngine& engine) { return engine.prefilter.kind() != LiteralSetKind::None; }

NfaMatchProgram lineNfaProgram(const PatternEngine& engine) {
    NfaMatchProgram program;
    program.nfa = engine.nfa.states;
    program.start_nfa = engine.nfa.start;
    program.always_matches = engine.always_matches;
    program.unicode_word = engine.unicode;
    program.no_restart = engine.line_anchored;
    program.word_looks = !engine.assertion_free;
    // Without looks and empty matches, an attempt lives only where its first
    // byte stands, so attempts elsewhere are not made.
    if (engine.assertion_free && !engine.matches_empty) program.restart_set = engine.first_bytes;
    return program;
}

// Only a miss decides, unless every run of the class is a match.
MatchVerdict classRunVerdict(const ClassRunRecord& record, std::string_view text) {
    switch (matchClassRun(record, text)) {
        case ClassRunResult::NoMatch: return kNotMatched;
        case ClassRunResult::Match: return record.exact ? kMatched : kUndecided;
        case ClassRunResult::Undecided: return kUndecided;
    }
    return kUndecided;
}

// The line deciders of the strategy the engine build chose. The shuffle DFA
// reads '\n' as a line end, while a multi-line engine's text may hold a match
// across one, so such an engine asks its automata instead.
LineFilterChain lineChain(const PatternEngine& engine) {
    const StrategyRecord& strategy = engine.strategy;
    return {.line_filter = strategy.filter_set ? &*strategy.filter_set : nullptr,
            .small_shuffle_dfa = strategy.shuffle_table && !engine.multi_line ? &*strategy.shuffle_table : nullptr,
            .bitstream_program = engine.bitstream_program ? &*engine.bitstream_program : nullptr};
}

MatchRoute chainRoute(ChainMember member) {
    switch (member) {
        case ChainMember::LineFilter: return MatchRoute::LineFilter;
        case ChainMember::ShuffleDfa: return MatchRoute::ShuffleDfa;
        case ChainMember::Bitstream: return MatchRoute::Bitstream;
        case ChainMember::None: break;
    }
    return MatchRoute::NoLine;
}

// A single needle's plan is calibrated on the buffer first: over a large
// buffer the bytes it deems rare may not be. None for other prefilters.
std::optional<BytePair> bufferPrefilterPlan(const LiteralSet& prefilter, std::string_view buffer) {
    const SingleNeedle* single = std::get_if<SingleNeedle>(&prefilter.searcher);
    if (!single || !single->has_pair) return std::nullopt;
    return calibrateBytePair(buffer, single->needle, single->pair);
}

// The first prefilter hit at or after `from`, by the buffer's plan when there is one.
Position prefilterHitFrom(const LiteralSet& prefilter, const std::optional<BytePair>& plan, std::string_view buffer,
                          uint64_t from) {
    if (plan) return findSubstringWithPair(buffer, from, std::get<SingleNeedle>(prefilter.searcher).needle, *plan);
    const Position hit = findPrefilterHit(prefilter, buffer.substr(from));
    return hit ? Position(*hit + from) : std::nullopt;
}

// An empty line: a '\n' at the start or right after another.
bool holdsEmptyLine(std::string_view buffer) {
    return buffer.front() == '\n' || buffer.find("\n\n") != std::string_view::npos;
}

// Calls `visit` with each line of the text until it returns true; a final
// '\n' begins no empty line, and the empty text has no line.
template <typename Visit>
bool anyLine(std::string_view text, Visit visit) {
    uint64_t v = 0;
    while (v < text.size()) {
        const Position line_feed = findByte(text, v, '\n');
        const uint64_t w = line_feed.value_or(text.size());
        if (visit(text.substr(v, w - v), v)) return true;
        v = w + 1;
    }
    return false;
}

// A PCRE2 matcher on one line, after the own-engine screen when it has one.
bool pcre2MatchesLine(const CompiledMatcher& matcher, Pcre2Scratch& scratch, std::string_view line) {
    if (matcher.has_engine && matcher.engine && scratch.prefilter &&
        !matchLine(*matcher.engine, *scratch.prefilter, line)) {
        return false;
    }
    const char* subject = line.empty() ? "" : line.data();
    return pcre2_match(matcher.pcre2_code.get(), reinterpret_cast<PCRE2_SPTR>(subject), line.size(), 0, 0,
                       scratch.match_data.get(), scratch.match_context.get()) >= 0;
}

bool containsLiteral(const CompiledMatcher& matcher, std::string_view haystack) {
    const std::string_view needle = matcher.needle;
    // The build left a short needle, or every needle when plans are off, without a pair.
    if (!matcher.has_pair) return findSubstring(haystack, 0, needle).has_value();
    const BytePair plan = calibrateBytePair(haystack, needle, matcher.pair);
    return findSubstringWithPair(haystack, 0, needle, plan).has_value();
}

// Occurrences that fail the test are stepped over whole, so an occurrence
// overlapping a rejected one is never tried.
bool containsWholeWordLiteral(const CompiledMatcher& matcher, std::string_view haystack) {
    const std::string_view needle = matcher.needle;
    if (needle.empty()) return false;
    uint64_t from = 0;
    while (const Position p = findSubstring(haystack, from, needle)) {
        if (isWholeWordAt(matcher.unicode, haystack, *p, *p + needle.size())) return true;
        from = *p + needle.size();
    }
    return false;
}

bool lineHoldsWholeWord(const CompiledMatcher& matcher, ScratchHalf* spans, std::string_view line) {
    const bool may_be_empty = matcher.is_pcre2 || !matcher.engine ? matcher.matches_empty : matcher.engine->matches_empty;
    bool rejected = false;
    uint64_t rejected_end = 0;
    uint64_t from = 0;
    FindCursor cursor;
    while (from <= line.size()) {
        const std::optional<MatchSpan> span = findMatchFrom(matcher, spans, line, from, &cursor);
        if (!span) return false;
        const bool empty = span->end == span->start;
        from = empty ? span->start + 1 : span->end;
        if (empty && (!may_be_empty || (rejected && span->start == rejected_end))) continue;
        if (isWholeWordAt(matcher.unicode, line, span->start, span->end)) return true;
        rejected = true;
        rejected_end = span->end;
    }
    return false;
}

bool containsWholeWordRegex(const CompiledMatcher& matcher, std::string_view haystack, SearchScratch& scratch) {
    if (haystack.empty() || !containsMatchByLine(matcher, scratch, haystack)) return false;
    ScratchHalf* spans = scratch.second ? &*scratch.second : nullptr;
    return anyLine(haystack, [&](std::string_view line, uint64_t) {
        return isMatch(matcher, scratch, line) && lineHoldsWholeWord(matcher, spans, line);
    });
}

}  // namespace

RoutedMatch matchLineRouted(const PatternEngine& engine, EngineScratch& scratch, std::string_view text) {
    if (engine.always_matches) return {true, MatchRoute::AlwaysMatches};
    if (hasPrefilter(engine)) {
        if (!findPrefilterHit(engine.prefilter, text)) return {false, MatchRoute::Prefilter};
        if (!engine.prefilter.confirm) return {true, MatchRoute::Prefilter};
    }
    // Every match holds the needle: its absence rules the line out.
    if (engine.needle.present && !findNeedle(engine.needle, text, 0)) return {false, MatchRoute::Needle};
    if (engine.class_run.present) {
        if (const MatchVerdict verdict = classRunVerdict(engine.class_run, text); verdict.decided) {
            return {verdict.matched != 0, MatchRoute::ClassRun};
        }
    }
    ChainMember decider = ChainMember::None;
    const LineDecision decision = matchLineFiltered(lineChain(engine), text, &decider);
    if (decision != LineDecision::Undecided) return {decision == LineDecision::Matched, chainRoute(decider)};
    if (engine.dense_dfa) {
        const DenseDfa& dense = *engine.dense_dfa;
        if (!dense.word_context) return {matchLineDenseDfa(dense, text), MatchRoute::DenseLine};
        if (const MatchVerdict verdict = matchDenseDfaWordStart(dense, text); verdict.decided) {
            return {verdict.matched != 0, MatchRoute::DenseWordStart};
        }
    } else if (scratch.lazy_search && !scratch.lazy_search->gave_up) {
        LazySearch& lazy = *scratch.lazy_search;
        const MatchVerdict verdict =
            lazy.program->word_look ? matchLineLazyDfaWord(lazy, text) : matchLineLazyDfa(lazy, text);
        if (verdict.decided) return {verdict.matched != 0, MatchRoute::LazyDfa};
    }
    return {matchLineNfa(lineNfaProgram(engine), scratch.nfa, text), MatchRoute::Nfa};
}

namespace {

// The automata of the cascade over a buffer of whole lines, after the
// prefilter.
RoutedMatch matchLinesAfterPrefilter(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer) {
    if (engine.class_run.present && engine.class_run.no_newline) {
        if (const MatchVerdict verdict = classRunVerdict(engine.class_run, buffer); verdict.decided) {
            return {verdict.matched != 0, MatchRoute::ClassRun};
        }
    }
    const StrategyRecord& strategy = engine.strategy;
    if (strategy.filter_set && strategy.filter_set->chunkMode() && filterRejectsLines(*strategy.filter_set, buffer)) {
        return {false, MatchRoute::LineFilter};
    }
    // The shuffle DFA reads '\n' as a line end (it returns to the line start
    // state), so one run over the buffer asks every line but the empty ones.
    if (const std::optional<ShuffleTableRecord>& shuffle = strategy.shuffle_table) {
        if (buffer.empty()) return {false, MatchRoute::ShuffleDfa};
        return {matchShuffleDfa(*shuffle, buffer) || (shuffle->matches_empty && holdsEmptyLine(buffer)),
                MatchRoute::ShuffleDfa};
    }
    // Outside multi-line mode no class of the program holds '\n', so none of
    // its matches spans two lines; nothing after a final '\n' is a line.
    if (engine.bitstream_program && !engine.multi_line) {
        if (buffer.empty()) return {false, MatchRoute::Bitstream};
        const std::string_view lines = buffer.back() == '\n' ? buffer.substr(0, buffer.size() - 1) : buffer;
        return {runBitstreamProgram(*engine.bitstream_program, lines.data(), lines.size()), MatchRoute::Bitstream};
    }
    if (engine.dense_dfa && !engine.dense_dfa->word_context) {
        return {scanLinesDenseDfa(*engine.dense_dfa, buffer), MatchRoute::DenseBuffer};
    }
    if (scratch.lazy_search && !scratch.lazy_search->gave_up && !scratch.lazy_search->program->word_look) {
        const MatchVerdict verdict = matchLinesLazyDfa(*scratch.lazy_search, buffer);
        if (verdict.decided) return {verdict.matched != 0, MatchRoute::LazyDfa};
    }
    // Line by line; a line without the needle is answered by it, so the walk
    // goes straight to the line of the next needle occurrence.
    RoutedMatch answer;
    for (uint64_t v = 0; v < buffer.size();) {
        if (engine.needle.present) {
            const Position hit = findNeedle(engine.needle, buffer, v);
            if (!hit) return {false, MatchRoute::Needle};
            v = lineStartOf(buffer, *hit);
        }
        const uint64_t w = findByte(buffer, v, '\n').value_or(buffer.size());
        answer = matchLineRouted(engine, scratch, buffer.substr(v, w - v));
        if (answer.matched) return answer;
        v = w + 1;
    }
    return answer;
}

// Hits of the prefilter apart by at most this many bytes share one run of the
// automata: asking again costs about as much as scanning that far.
constexpr uint64_t kPrefilterHitGap = 128;
constexpr int kStretchesPerDensityCheck = 8;
constexpr uint64_t kDenseRunBytes = 16384;

// Outside multi-line mode only a line holding a prefilter hit can match, so
// the automata are asked only over the lines around hits: one stretch of
// lines for each group of hits that lie close together, or, where such
// stretches cover most of the text, over longer runs of lines.
RoutedMatch matchLinesAroundHits(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer,
                                 const std::optional<BytePair>& plan, uint64_t first_hit) {
    auto hitFrom = [&](uint64_t from) -> Position {
        if (from >= buffer.size()) return std::nullopt;
        return prefilterHitFrom(engine.prefilter, plan, buffer, from);
    };
    auto lineEndAfter = [&](uint64_t at) {
        const Position line_feed = findByte(buffer, at, '\n');
        return line_feed ? *line_feed + 1 : buffer.size();
    };
    // The shuffle table and the bit program cross text several times faster
    // than the automata that step byte by byte.
    const bool fast_runs = engine.strategy.shuffle_table || engine.bitstream_program;
    RoutedMatch answer{false, MatchRoute::Prefilter};
    // Stretches since the last density check: how many, where the first
    // began and the bytes they held.
    int stretches = 0;
    uint64_t since = 0;
    uint64_t covered = 0;
    Position hit = first_hit;
    while (hit) {
        const uint64_t start = lineStartOf(buffer, *hit);
        // Where the hits leave little out, a run of the fast automata over
        // the next stretch of text whole costs less than finding every hit.
        const bool dense = fast_runs && stretches == kStretchesPerDensityCheck && covered * 2 > start - since;
        if (stretches == kStretchesPerDensityCheck) stretches = 0, covered = 0;
        uint64_t end;
        if (dense) {
            end = start + kDenseRunBytes >= buffer.size() ? buffer.size() : lineEndAfter(start + kDenseRunBytes);
            hit = hitFrom(end);
        } else {
            if (stretches++ == 0) since = start;
            end = lineEndAfter(*hit);
            while ((hit = hitFrom(end)) && *hit - end < kPrefilterHitGap) end = lineEndAfter(*hit);
            covered += end - start;
        }
        answer = matchLinesAfterPrefilter(engine, scratch, buffer.substr(start, end - start));
        if (answer.matched) return answer;
    }
    return answer;
}

}  // namespace

RoutedMatch matchLinesRouted(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer,
                             bool include_empty_last_line) {
    if (include_empty_last_line) {
        if (buffer.empty()) return matchLineRouted(engine, scratch, {});
        if (buffer.back() == '\n') {
            if (const RoutedMatch empty = matchLineRouted(engine, scratch, {}); empty.matched) return empty;
        }
    }
    if (engine.always_matches) return {!buffer.empty(), MatchRoute::AlwaysMatches};
    if (hasPrefilter(engine)) {
        const std::optional<BytePair> plan = bufferPrefilterPlan(engine.prefilter, buffer);
        const Position hit = prefilterHitFrom(engine.prefilter, plan, buffer, 0);
        if (!engine.prefilter.confirm || !hit) return {hit.has_value(), MatchRoute::Prefilter};
        if (!engine.multi_line) return matchLinesAroundHits(engine, scratch, buffer, plan, *hit);
        // The lines before the hit hold none of the prefilter's literals.
        buffer.remove_prefix(lineStartOf(buffer, *hit));
    }
    return matchLinesAfterPrefilter(engine, scratch, buffer);
}

bool matchLine(const PatternEngine& engine, EngineScratch& scratch, std::string_view text) {
    return matchLineRouted(engine, scratch, text).matched;
}

bool matchLines(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer,
                bool include_empty_last_line) {
    return matchLinesRouted(engine, scratch, buffer, include_empty_last_line).matched;
}

bool containsMatchByLine(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view haystack) {
    if (!matcher.is_regex) {
        // A needle without a line feed lies inside one line wherever it is found.
        if (matcher.needle.find('\n') == std::string_view::npos) {
            return !haystack.empty() && containsLiteral(matcher, haystack);
        }
        return anyLine(haystack, [&](std::string_view line, uint64_t) { return containsLiteral(matcher, line); });
    }
    ScratchHalf* first = scratch.first ? &*scratch.first : nullptr;
    if (!matcher.is_pcre2) {
        EngineScratch* half = first ? std::get_if<EngineScratch>(first) : nullptr;
        return half && matcher.engine && matchLines(*matcher.engine, *half, haystack, false);
    }
    Pcre2Scratch* half = first ? std::get_if<Pcre2Scratch>(first) : nullptr;
    if (!half) return false;
    return anyLine(haystack, [&](std::string_view line, uint64_t) { return pcre2MatchesLine(matcher, *half, line); });
}

bool isMatch(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view line) {
    if (!matcher.is_regex) return containsMatch(matcher, line, scratch);
    ScratchHalf* first = scratch.first ? &*scratch.first : nullptr;
    if (matcher.is_pcre2) {
        Pcre2Scratch* half = first ? std::get_if<Pcre2Scratch>(first) : nullptr;
        return half && pcre2MatchesLine(matcher, *half, line);
    }
    EngineScratch* half = first ? std::get_if<EngineScratch>(first) : nullptr;
    if (!half || !matcher.engine) return false;
    return matcher.engine->matches_stay_in_lines ? matchLines(*matcher.engine, *half, line, true)
                                                        : matchLine(*matcher.engine, *half, line);
}

bool containsMatch(const CompiledMatcher& matcher, std::string_view haystack, SearchScratch& scratch) {
    if (!matcher.caseless_needle.empty()) {
        const Position hit = findSubstringNoCase(haystack, 0, matcher.caseless_needle);
        if (!hit) return false;
        // Every match holds the needle, so no line before the hit's holds one.
        haystack.remove_prefix(lineStartOf(haystack, *hit));
    }
    if (!matcher.whole_word) {
        return matcher.is_regex ? containsMatchByLine(matcher, scratch, haystack) : containsLiteral(matcher, haystack);
    }
    return matcher.is_regex ? containsWholeWordRegex(matcher, haystack, scratch)
                            : containsWholeWordLiteral(matcher, haystack);
}

bool isWholeWordAt(bool unicode, std::string_view text, uint64_t start, uint64_t end) {
    const CharContext before = lookBehindContext(unicode, text, start);
    if (!before.before_valid || before.word_before) return false;
    if (end >= text.size()) return true;
    const CharContext after = lookBehindContext(unicode, text, end);
    return after.after_valid && !after.word_after;
}

}  // namespace prask
