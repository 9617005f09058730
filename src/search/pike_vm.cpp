/*
 * Decides whether a text holds a match by advancing all live NFA states together, one byte at a
 * time. matchLineNfa picks a driver from the program's flags; the driver builds a Simulation,
 * makes an attempt at position 0 and steps through the bytes until a match or the end. Attempts
 * and steps both go through addNfaThread, which follows splits and looks without consuming input
 * and lists only ByteClass and Match states. The lists, marks and work stack live in the caller's
 * NfaScratch, which the Simulation constructor sizes before use.
 */
#include "search/pike_vm.h"

#include <algorithm>
#include <utility>

#include "pattern/forms/nfa.h"
#include "search/skip_set.h"

namespace prask {

namespace {

bool lookPasses(const NfaState& state, const PositionContext& position, const CharContext& chars) {
    switch (state.kind) {
        case NfaKind::AssertStart: return position.at_line_start;
        case NfaKind::AssertEnd: return position.at_line_end;
        case NfaKind::AssertTextStart: return position.at_text_start;
        case NfaKind::AssertTextEnd: return position.at_text_end;
        case NfaKind::AssertWord: {
            const unsigned mask = state.mask & 15;
            if (!wordMaskAllows(state.mask, chars.word_before, chars.word_after)) return false;
            // A look that also holds between two non-word characters must not
            // pass merely because an invalid sequence reads as non-word.
            if (mask & 1) {
                // Bits 0 and 1 cover a non-word character before, bits 2 and 3 a word character
                // before; within each pair the higher bit is for a word character after. A side
                // matters only if flipping it can change the answer. Mask 9 (bits 0 and 3) depends
                // on both sides, so an invalid sequence on either fails it; mask 3 depends only on
                // the side before.
                const bool depends_before = (mask & 3) != (mask >> 2);
                const bool depends_after = ((mask & 1) != ((mask >> 1) & 1)) || (((mask >> 2) & 1) != (mask >> 3));
                if (!chars.before_valid && depends_before) return false;
                if (!chars.after_valid && depends_after) return false;
            }
            return true;
        }
        default: return false;
    }
}

// One run of the simulation over one text.
class Simulation {
public:
    Simulation(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text, bool multi_line)
        : program_(program), scratch_(scratch), text_(text), multi_line_(multi_line) {
        scratch_.prepare(program.nfa.size());
    }

    uint64_t size() const { return text_.size(); }

    PositionContext positionAt(uint64_t p) const {
        const uint64_t n = text_.size();
        // On a single line the line anchors coincide with the text's ends.
        if (!multi_line_) return {p == 0, p == n, p == 0, p == n};
        PositionContext context;
        context.at_text_start = p == 0;
        context.at_text_end = p == n;
        // The tests of p against 0 and n come first so that neither text_[p - 1] nor text_[p] is
        // read out of range. For "a\n" with final_newline_ends_text, position 2 is a line end but
        // not a line start.
        context.at_line_start =
            p == 0 || (text_[p - 1] == '\n' && (p < n || !program_.final_newline_ends_text));
        context.at_line_end = p == n || text_[p] == '\n';
        return context;
    }

    // Starts a new current list at position p holding one attempt; true when
    // it matches at once.
    bool attemptAt(uint64_t p) { return attemptAt(p, positionAt(p)); }

    bool attemptAt(uint64_t p, const PositionContext& position) {
        scratch_.current_list.count = 0;
        const ThreadContext context = contextFor(scratch_.current_list, p, position);
        return addNfaThread(context, program_.start_nfa);
    }

    // Steps byte i of every current thread into a new list at i + 1, then adds
    // an attempt there when asked; true when a match was reached.
    bool step(uint64_t i, bool attempt_after) {
        NfaThreadList& next = scratch_.next_list;
        next.count = 0;
        // Threads that consume byte i stand at i + 1, so looks are resolved there. One context,
        // and so one generation, serves the whole new list: a state reached by several threads is
        // entered once, by the thread of highest priority.
        const ThreadContext context = contextFor(next, i + 1, positionAt(i + 1));
        const uint8_t byte = static_cast<uint8_t>(text_[i]);
        bool matched = false;
        const NfaThreadList& current = scratch_.current_list;
        // List order is priority order, so stopping at the first match drops the threads after it.
        for (uint32_t k = 0; k < current.count && !matched; ++k) {
            const NfaState& state = program_.nfa[current.states[k]];
            if (state.kind == NfaKind::ByteClass && state.bytes.contains(byte)) {
                matched = addNfaThread(context, state.next);
            }
        }
        // The new attempt goes in last, below every thread that began earlier.
        if (!matched && attempt_after) matched = addNfaThread(context, program_.start_nfa);
        std::swap(scratch_.current_list, scratch_.next_list);
        return matched;
    }

    bool alive() const { return scratch_.current_list.count > 0; }
    void clear() { scratch_.current_list.count = 0; }

private:
    ThreadContext contextFor(NfaThreadList& target, uint64_t p, const PositionContext& position) {
        ThreadContext context;
        context.nfa = program_.nfa;
        context.target = &target;
        context.marks = &scratch_.marks;
        // Each call opens a fresh generation, which empties the target's set of seen states
        // without touching the marks. Call it once per list: a second call while a list is being
        // filled would let duplicates in.
        context.generation = scratch_.nextGeneration();
        context.pending = &scratch_.pending;
        context.position = position;
        if (program_.word_looks) context.chars = lookBehindContext(program_.unicode_word, text_, p);
        return context;
    }

    const NfaMatchProgram& program_;
    NfaScratch& scratch_;
    std::string_view text_;
    bool multi_line_;
};

// One attempt at position 0 and no other.
bool matchAnchored(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text) {
    Simulation run(program, scratch, text, false);
    if (run.attemptAt(0)) return true;
    for (uint64_t i = 0; i < run.size() && run.alive(); ++i) {
        if (run.step(i, false)) return true;
    }
    return false;
}

// Attempts only at position 0 and where a byte of the restart set stands.
bool matchAtRestartBytes(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text) {
    Simulation run(program, scratch, text, false);
    if (run.attemptAt(0)) return true;
    if (text.empty()) return false;
    // The attempt at 0 served only to find a match that consumes nothing. Its threads are dropped
    // because the loop attempts position 0 again if its byte is in the restart set.
    run.clear();
    const uint64_t n = text.size();
    for (uint64_t i = 0; i < n; ++i) {
        if (!run.alive()) {
            // With no live thread, nothing can match before the next restart byte, so the bytes
            // between are skipped. With 'x' as the only restart byte, "aaxb" goes straight from 0
            // to an attempt at 2.
            const Position p = skipToByteSet(program.restart_set, text, i);
            if (!p) return false;
            i = *p;
            // Here i is below n and the text is a single line, so neither end flag can hold.
            if (run.attemptAt(i, PositionContext{i == 0, false, i == 0, false})) return true;
        }
        const bool attempt_next = i + 1 < n && program.restart_set.set.contains(static_cast<uint8_t>(text[i + 1]));
        if (run.step(i, attempt_next)) return true;
    }
    return false;
}

// Unlike the restart-byte driver, this one also attempts at position n, so a match that is empty
// at the end of the text is found.
bool matchRestarting(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text, bool multi_line) {
    Simulation run(program, scratch, text, multi_line);
    if (run.attemptAt(0)) return true;
    const uint64_t n = text.size();
    // A final '\n' that ends the text begins no line, so no attempt follows it.
    const bool last_line_ended = multi_line && program.final_newline_ends_text && n > 0 && text[n - 1] == '\n';
    for (uint64_t i = 0; i < n; ++i) {
        // For "a\n" with last_line_ended set, the step over 'a' adds an attempt at 1, but the step
        // over '\n' adds none at 2. Threads already running are still stepped over that '\n'.
        if (run.step(i, !(last_line_ended && i + 1 == n))) return true;
    }
    return false;
}

}  // namespace

void NfaScratch::prepare(uint64_t nfa_count, bool track_starts) {
    // The four arrays grow together, so one size stands for all, and they never shrink. New marks
    // are 0, a value nextGeneration never returns, so new states count as unseen.
    if (current_list.states.size() < nfa_count) {
        current_list.states.resize(nfa_count);
        next_list.states.resize(nfa_count);
        marks.resize(nfa_count, 0);
        pending.resize(nfa_count + 1);
    }
    if (track_starts && starts.size() < nfa_count) {
        starts.resize(nfa_count);
        next_starts.resize(nfa_count);
    }
}

uint32_t NfaScratch::nextGeneration() {
    if (++generation == 0) {
        std::fill(marks.begin(), marks.end(), 0);
        generation = 1;
    }
    return generation;
}

bool addNfaThread(const ThreadContext& context, uint32_t nfa_state) {
    std::pmr::vector<uint32_t>& marks = *context.marks;
    uint32_t* pending = context.pending->data();
    uint64_t depth = 0;
    pending[depth++] = nfa_state;
    // Every Split pops one entry and pushes two and is marked when it is
    // popped, so the stack never holds more than the state count plus one.
    while (depth > 0) {
        const uint32_t s = pending[--depth];
        // A state can wait on the stack twice, since marking happens on popping; the later copy is
        // skipped here. This also ends loops of splits and looks that consume nothing.
        if (marks[s] == context.generation) continue;
        marks[s] = context.generation;
        const NfaState& state = context.nfa[s];
        switch (state.kind) {
            case NfaKind::ByteClass:
            case NfaKind::Match: {
                NfaThreadList& list = *context.target;
                // Indexed by state number, not by place in the list.
                if (context.starts) (*context.starts)[s] = context.start_position;
                list.states[list.count++] = s;
                // A match cuts everything of lower priority still waiting.
                if (state.kind == NfaKind::Match) return true;
                break;
            }
            case NfaKind::Split:
                // The second target is pushed first so that the preferred one is popped, and fully
                // explored, before it.
                pending[depth++] = state.second;
                pending[depth++] = state.next;
                break;
            default:
                // A look that fails stays marked, which is right because position and characters
                // are fixed for the whole generation.
                if (lookPasses(state, context.position, context.chars)) pending[depth++] = state.next;
                break;
        }
    }
    return false;
}

bool matchLineNfa(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text) {
    if (program.always_matches) return true;
    // Tested before no_restart, whose promise of a single attempt holds only outside multi_line.
    if (program.multi_line) return matchLineNfaMultiLine(program, scratch, text);
    if (program.no_restart) return matchAnchored(program, scratch, text);
    if (!program.restart_everywhere && !program.restart_set.set.empty()) return matchAtRestartBytes(program, scratch, text);
    return matchLineNfaRestarting(program, scratch, text);
}

bool matchLineNfaRestarting(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text) {
    return matchRestarting(program, scratch, text, false);
}

bool matchLineNfaMultiLine(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text) {
    return matchRestarting(program, scratch, text, true);
}

}  // namespace prask
