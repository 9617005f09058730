/*
 * Derives facts about what a program can match without running it on text. One pass over all
 * states records which kinds of assertion occur; the other facts come from walks from the start
 * that differ only in which states they may pass through. Each walk stops at byte classes, so it
 * sees just what is reachable before the first byte is consumed.
 */
#include "pattern/nfa/nfa_facts.h"

#include <vector>

namespace prask {
namespace {

// Visits the states reachable from the start through states that `passes`
// lets through; visit(state) sees every reached state once.
template <typename Passes, typename Visit>
void walkEpsilon(const NfaProgram& program, Passes passes, Visit visit) {
    std::vector<bool> seen(program.states.size());
    std::vector<uint32_t> pending{program.start};
    while (!pending.empty()) {
        uint32_t id = pending.back();
        pending.pop_back();
        if (seen[id]) continue;
        // Marking states is what ends the walk, since loops such as '(a*)*' contain cycles of
        // Splits.
        seen[id] = true;
        const NfaState& state = program.states[id];
        // Visited before the passes test, so a state that blocks the walk is still reported;
        // reachesMatch and first_bytes depend on this.
        visit(state);
        if (!passes(state)) continue;
        pending.push_back(state.next);
        if (state.kind == NfaKind::Split) pending.push_back(state.second);
    }
}

bool reachesMatch(const NfaProgram& program, auto passes) {
    bool found = false;
    walkEpsilon(program, passes, [&](const NfaState& state) { found |= state.kind == NfaKind::Match; });
    return found;
}

}  // namespace

NfaFacts computeNfaFacts(const NfaProgram& program) {
    NfaFacts facts;
    facts.assertion_free = true;
    for (const NfaState& state : program.states) {
        switch (state.kind) {
            case NfaKind::ByteClass:
            case NfaKind::Split:
            case NfaKind::Match: break;
            case NfaKind::AssertStart:
            case NfaKind::AssertEnd: facts.has_line_anchor = true; break;
            case NfaKind::AssertWord: facts.has_word_look = true; break;
            case NfaKind::AssertTextStart:
            case NfaKind::AssertTextEnd: facts.has_text_anchor = true; break;
        }
        facts.assertion_free &= state.kind == NfaKind::ByteClass || state.kind == NfaKind::Split ||
                                state.kind == NfaKind::Match;
    }
    // Every line has an end, and an empty match fits there if only splits and end-of-line looks
    // stand in the way. '^$' fails both this walk and the next, yet sets matches_empty.
    facts.always_matches = reachesMatch(program, [](const NfaState& s) {
        return s.kind == NfaKind::Split || s.kind == NfaKind::AssertEnd;
    });
    facts.empty_at_line_start = reachesMatch(program, [](const NfaState& s) {
        return s.kind == NfaKind::Split || s.kind == NfaKind::AssertStart;
    });
    // On an empty line every anchor holds and there is no word character on
    // either side, so a word look passes only when it allows that.
    facts.matches_empty = reachesMatch(program, [](const NfaState& s) {
        if (s.kind == NfaKind::AssertWord) return wordMaskAllows(s.mask, false, false);
        return s.kind != NfaKind::ByteClass && s.kind != NfaKind::Match;
    });
    // End looks block this walk because no byte of the line can follow them. Word looks pass
    // untested, so the set may be too wide but not too narrow. Empty matches leave no trace in it:
    // 'a*' yields just a.
    walkEpsilon(
        program,
        [](const NfaState& s) {
            return s.kind == NfaKind::Split || s.kind == NfaKind::AssertStart || s.kind == NfaKind::AssertWord ||
                   s.kind == NfaKind::AssertTextStart;
        },
        [&](const NfaState& s) {
            if (s.kind != NfaKind::ByteClass) return;
            facts.first_bytes.unite(s.bytes);
        });
    return facts;
}

}  // namespace prask
