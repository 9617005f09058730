/*
 * Builds the matching state for one compiled pattern, then tests lines against it. Each stage
 * returns a verdict: the first decided one ends the work, an undecided one passes the line on, and
 * the NFA simulation at the end answers whatever is left. The scratch must be created before
 * matching, and matching changes it, since the lazy DFA stores the transitions it meets.
 */
#include "search/line_cascade.h"

#include <memory_resource>
#include <new>

#include "search/class_run.h"
#include "search/multi_literal.h"
#include "search/substring.h"

namespace prask {
namespace {

// The fields are matched, then decided; matched means nothing while decided is 0.
constexpr MatchVerdict kMatched{1, 1};
constexpr MatchVerdict kNotMatched{0, 1};
constexpr MatchVerdict kUndecided{0, 0};

bool holdsKind(const NfaProgram& program, NfaKind kind) {
    for (const NfaState& state : program.states) {
        if (state.kind == kind) return true;
    }
    return false;
}

// Where the literal parts decide: a miss rules the line out, an exact
// prefilter's hit is a match.
MatchVerdict literalVerdict(const PatternEngine& engine, std::string_view line) {
    if (engine.prefilter.kind() != LiteralSetKind::None) {
        if (!findPrefilterHit(engine.prefilter, line)) return kNotMatched;
        // With confirm set, a hit only makes a match possible, so the needle test still runs.
        if (!engine.prefilter.confirm) return kMatched;
    }
    const NeedleRecord& needle = engine.needle;
    if (needle.present) {
        Position hit = needle.caseless ? findSubstringNoCase(line, 0, needle.needle)
                       : needle.has_pair ? findSubstringWithPair(line, 0, needle.needle, needle.pair)
                                         : findSubstring(line, 0, needle.needle);
        if (!hit) return kNotMatched;
    }
    return kUndecided;
}

MatchVerdict classRunVerdict(const ClassRunRecord& record, std::string_view line) {
    if (!record.present) return kUndecided;
    switch (matchClassRun(record, line)) {
        case ClassRunResult::NoMatch: return kNotMatched;
        // Without exact, a matching run settles nothing, though NoMatch still rules the line out.
        case ClassRunResult::Match: return record.exact ? kMatched : kUndecided;
        case ClassRunResult::Undecided: return kUndecided;
    }
    return kUndecided;
}

}  // namespace

Result<std::unique_ptr<LineCascadeScratch>> createLineCascadeScratch(const PatternEngine& engine) {
    try {
        auto scratch = std::make_unique<LineCascadeScratch>();
        scratch->engine = &engine;
        const NfaProgram& nfa = engine.nfa;
        const bool word_look = holdsKind(nfa, NfaKind::AssertWord);

        NfaMatchProgram& simulation = scratch->nfa_program;
        simulation.nfa = nfa.states;
        simulation.start_nfa = nfa.start;
        simulation.always_matches = engine.always_matches;
        simulation.unicode_word = engine.unicode;
        simulation.no_restart = engine.line_anchored;
        scratch->nfa_scratch.prepare(nfa.states.size());

        // The lazy DFA knows line anchors only; text anchors go to the NFA
        // simulation.
        if (holdsKind(nfa, NfaKind::AssertTextStart) || holdsKind(nfa, NfaKind::AssertTextEnd)) return scratch;
        // The lazy search keeps this program's address, which stays valid because the scratch is
        // on the heap; a local program would leave that pointer dangling.
        LazyDfaProgram& program = scratch->lazy_program;
        program.nfa = nfa.states;
        program.start_nfa = nfa.start;
        program.classes = buildByteClasses(nfa.states, word_look);
        program.anchored = engine.line_anchored;
        program.word_look = word_look;
        // A byte of 0x80 or above then leaves the word matcher undecided, so the NFA simulation
        // takes the line.
        program.high_byte_gives_up = word_look && engine.unicode;
        // A 1,000-state NFA asks for 64,000 bytes, which is raised to the 1 MiB minimum.
        Result<LazySearch> lazy = createLazySearch(std::pmr::new_delete_resource(), program,
                                                   lazySearchBudget(nfa.states.size()), kLazySearchResets);
        if (!lazy) return fail(lazy.error());
        scratch->lazy.emplace(std::move(*lazy));
        return scratch;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

bool matchLineCascade(LineCascadeScratch& scratch, std::string_view line) {
    const PatternEngine& engine = *scratch.engine;
    if (engine.always_matches) return true;
    // The stages below therefore get at least one byte.
    if (line.empty()) return engine.matches_empty;
    if (MatchVerdict verdict = literalVerdict(engine, line); verdict.decided) return verdict.matched != 0;
    if (MatchVerdict verdict = classRunVerdict(engine.class_run, line); verdict.decided) return verdict.matched != 0;
    if (scratch.lazy) {
        // The plain matcher tells only the line's end from other followers, so programs with word
        // assertions need the one that looks at the next byte.
        MatchVerdict verdict = scratch.lazy_program.word_look ? matchLineLazyDfaWord(*scratch.lazy, line)
                                                              : matchLineLazyDfa(*scratch.lazy, line);
        if (verdict.decided) return verdict.matched != 0;
    }
    return matchLineNfa(scratch.nfa_program, scratch.nfa_scratch, line);
}

}  // namespace prask
