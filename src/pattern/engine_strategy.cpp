/*
 * Gives an engine its automaton and decides which matcher runs. buildAutomata comes first and sets
 * at most one of dense_dfa and lazy_dfa; with neither, the NFA is simulated. buildEngineStrategy
 * then keeps the best choice so far in the strategy record and replaces it only with a strictly
 * cheaper one, so chosen and chosen_cost always change together. Some patterns leave early, before
 * any prices are compared. The line filter comes last because it depends on the final cost.
 */
#include "pattern/engine_strategy.h"

#include <memory_resource>

#include "pattern/dfa/codepoint_dfa_build.h"
#include "pattern/dfa/dense_dfa_finish.h"
#include "pattern/dfa/lazy_dfa_cache.h"
#include "pattern/dfa/line_filter.h"
#include "pattern/dfa/shuffle_table.h"
#include "pattern/position/bitstream_lower.h"
#include "pattern/position/position_program.h"
#include "pattern/prefilter/class_run_summary.h"

namespace prask {
namespace {

// Multi-line patterns with assertions run on the automaton unpriced, at this
// cost.
constexpr StrategyCost kFixedCost{19240, 0};

bool holdsKind(const NfaProgram& program, NfaKind kind) {
    for (const NfaState& state : program.states) {
        if (state.kind == kind) return true;
    }
    return false;
}

// The cache freed on every way out.
struct ExplorationCache {
    LazyDfaCache cache;
    ~ExplorationCache() { freeLazyDfaCache(cache); }
};

// Closes the set reached from one NFA state under the given context and stores it as a DFA state,
// returning its id. The work set is cleared first so that nothing left from an earlier closure
// joins this one.
Result<uint32_t> internClosure(LazyDfaCache& cache, uint32_t start_nfa, const LookContext& context) {
    cache.clearWork();
    cache.pushSeed(start_nfa);
    const uint64_t flags = closeLazyStateSet(cache, context);
    Result<std::pair<uint32_t, bool>> added = addLazyState(cache, flags);
    if (!added) return fail(added.error());
    return added->first;
}

// The same closure as internClosure, but only its flags are wanted, so no DFA state is added.
uint64_t closureMask(LazyDfaCache& cache, uint32_t start_nfa, const LookContext& context) {
    cache.clearWork();
    cache.pushSeed(start_nfa);
    return closeLazyStateSet(cache, context);
}

// The cache's tables live in pmr storage that goes when ExplorationCache is destroyed, so the
// finished DFA needs copies of its own.
std::vector<uint32_t> copied(const std::pmr::vector<uint32_t>& table) { return {table.begin(), table.end()}; }

// The whole DFA over the NFA's byte classes, or nothing past the limits.
Result<std::optional<DenseDfa>> exploreDfa(const PatternEngine& engine, const ByteClassMap& classes,
                                           bool word_look) {
    const NfaProgram& nfa = engine.nfa;
    Result<LazyDfaCache> made = initLazyDfaCache(std::pmr::new_delete_resource(), nfa.states, nfa.start,
                                                 engine.line_anchored, word_look, classes);
    if (!made) return fail(made.error());
    ExplorationCache owner{std::move(*made)};
    LazyDfaCache& cache = owner.cache;

    // The closure at the start and the end of a line at once, which is an empty line. A mask other
    // than zero means that the empty line matches, and matches_empty below is derived from it.
    const uint64_t empty_line_mask = closureMask(cache, nfa.start, {.at_start = true, .at_end = true});
    Result<uint32_t> start = internClosure(cache, nfa.start, {.at_start = true});
    if (!start) return fail(start.error());
    // With word assertions the start depends on whether a word character comes next, so a second
    // start state is made for that case. Without them both names hold the same id.
    uint32_t word_start = *start;
    if (word_look) {
        Result<uint32_t> word = internClosure(cache, nfa.start, {.at_start = true, .word_after = true});
        if (!word) return fail(word.error());
        word_start = *word;
    }

    // state_count grows while the loop runs, because a transition may add the state it leads to;
    // the loop ends once every state has its transitions. With 5 byte classes a state takes 10 of
    // them, or 15 with word_look.
    for (uint32_t state = 0; state < cache.state_count; ++state) {
        for (uint16_t c = 0; c < classes.count; ++c) {
            for (FollowKind follow : {FollowKind::Other, FollowKind::Word, FollowKind::End}) {
                if (follow == FollowKind::Word && !word_look) continue;
                Result<uint32_t> next = computeLazyTransition(cache, state, c, follow);
                if (!next) return fail(next.error());
            }
            // Tested once per byte class, after two or three transitions, so a figure can pass its
            // limit a little before the exploration stops. Exactly 4096 states are still allowed.
            // The empty optional is not an error: buildAutomata goes on to the lazy record.
            if (cache.state_count > kMaxEagerStates || cache.work > kMaxEagerSteps) return std::optional<DenseDfa>{};
        }
    }

    DfaTables tables;
    tables.T1 = copied(cache.next_table);
    // Without word_look the Word transitions were skipped above, so T3 is left empty.
    if (word_look) tables.T3 = copied(cache.word_table);
    tables.T2 = copied(cache.end_table);
    tables.accepting.assign(cache.is_match.begin(), cache.is_match.end());
    tables.state_count = cache.state_count;
    tables.match_masks.assign(cache.state_flags.begin(), cache.state_flags.end());
    DenseDfaParts parts{.empty_line_mask = empty_line_mask,
                        .step_count = cache.work,
                        .state_count = cache.state_count,
                        .start = *start,
                        .word_start = word_start,
                        .dead = cache.dead_state == kNoDeadState ? kUnknownState : cache.dead_state,
                        .matches_empty = empty_line_mask != 0,
                        .dead_ends_search = engine.line_anchored,
                        .word_context = word_look,
                        .ascii_only = engine.unicode && word_look};
    Result<DenseDfa> dfa = finishDenseDfa(classes, std::move(tables), parts);
    if (!dfa) return fail(dfa.error());
    return std::optional<DenseDfa>{std::move(*dfa)};
}

// The bytes that can move the lazy automaton off its start state, when few and
// rare enough to jump between.
Result<std::optional<ByteSetPlan>> lazyAccelerator(const PatternEngine& engine, const ByteClassMap& classes) {
    const NfaProgram& nfa = engine.nfa;
    // The two false arguments are the anchoring and word_look. buildAutomata calls this only when
    // both are false, so the states here behave as those of the lazy record will.
    Result<LazyDfaCache> made =
        initLazyDfaCache(std::pmr::new_delete_resource(), nfa.states, nfa.start, false, false, classes);
    if (!made) return fail(made.error());
    ExplorationCache owner{std::move(*made)};
    LazyDfaCache& cache = owner.cache;
    const uint64_t empty_line_mask = closureMask(cache, nfa.start, {.at_start = true, .at_end = true});
    Result<uint32_t> start = internClosure(cache, nfa.start, {.at_start = true});
    if (!start) return fail(start.error());

    std::vector<uint32_t> other(classes.count);
    std::vector<uint32_t> end(classes.count);
    // Only the transitions of the start state are worked out, so the cost stays small even for an
    // NFA whose full exploration has just passed the limits.
    for (uint16_t c = 0; c < classes.count; ++c) {
        Result<uint32_t> next = computeLazyTransition(cache, *start, c, FollowKind::Other);
        if (!next) return fail(next.error());
        Result<uint32_t> last = computeLazyTransition(cache, *start, c, FollowKind::End);
        if (!last) return fail(last.error());
        other[c] = *next;
        end[c] = *last;
    }
    ByteSet escapes;
    uint32_t count = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const uint16_t c = classes.class_of[b];
        // A byte can be skipped when it leads back to the start state and gives no match as the
        // last byte of a line. If 'a' alone fails that test, escapes is {a} and count is 1. '\n'
        // is left to its own test below.
        if (b == '\n' || (other[c] == *start && !cache.is_match[end[c]])) continue;
        escapes.insert(static_cast<uint8_t>(b));
        ++count;
    }
    // With no escaping byte there is nothing to jump to, and with more than eight the jumps are
    // not worth it. '\n' is not in this count, so the final plan can hold nine bytes.
    if (count == 0 || count > 8) return std::optional<ByteSetPlan>{};
    const uint16_t newline = classes.class_of['\n'];
    // A skip must stop at '\n' when the line it ends could match: when the line is empty and the
    // pattern accepts that, or when the end of the line completes a match. It must also stop when
    // '\n' itself leaves the start state.
    if (other[newline] != *start || empty_line_mask != 0 || cache.is_match[end[newline]]) escapes.insert('\n');
    ByteSetPlan plan = makeByteSetPlan(escapes);
    // Stops that lie closer together than 32, as the plan estimates it, would make the skip loop
    // gain too little.
    if (plan.spacing() < 32) return std::optional<ByteSetPlan>{};
    return std::optional<ByteSetPlan>{plan};
}

// Tries the code point DFA, then the eager byte DFA, then the lazy record, and stops at the first
// that works. Returning Error::None with neither field set is a normal result, which the caller
// records as NfaSimulation.
Error buildAutomata(PatternEngine& engine, const SyntaxNode* root) {
    const ClassRunRecord& run = engine.class_run;
    // The same class condition that selfDecidingScan tests: a run known by exact bytes or by code
    // point ranges needs no automaton.
    if (run.present && (!run.code_point_ranges.empty() || run.byte_exact)) return Error::None;
    if (engine.multi_line && !engine.boundary_free) return Error::None;

    if (engine.unicode && hasCodePointClass(root)) {
        DfaBuildStats stats;
        // An outcome without a DFA is not an error; the byte route below is tried instead.
        Result<CodepointDfaOutcome> outcome = buildCodepointDfa(root, engine.line_anchored, stats);
        if (!outcome) return outcome.error();
        if (outcome->dfa) {
            engine.dense_dfa = std::move(outcome->dfa);
            return Error::None;
        }
    }
    const NfaProgram& nfa = engine.nfa;
    // The byte automata are not built for text anchors. The test stands after the code point
    // route, which is therefore still tried for such patterns.
    if (holdsKind(nfa, NfaKind::AssertTextStart) || holdsKind(nfa, NfaKind::AssertTextEnd)) return Error::None;

    const bool word_look = holdsKind(nfa, NfaKind::AssertWord);
    const ByteClassMap classes = buildByteClasses(nfa.states, word_look);
    Result<std::optional<DenseDfa>> dense = exploreDfa(engine, classes, word_look);
    if (!dense) return dense.error();
    if (*dense) {
        engine.dense_dfa = std::move(**dense);
        return Error::None;
    }

    LazyDfaProgram lazy;
    lazy.nfa = nfa.states;
    lazy.start_nfa = nfa.start;
    lazy.classes = classes;
    lazy.anchored = engine.line_anchored;
    lazy.word_look = word_look;
    // One byte of a multi-byte character cannot show whether that character is a word character.
    // The dense DFA gets the same condition as ascii_only.
    lazy.high_byte_gives_up = engine.unicode && word_look;
    if (!word_look && !engine.line_anchored) {
        Result<std::optional<ByteSetPlan>> accelerator = lazyAccelerator(engine, classes);
        if (!accelerator) return accelerator.error();
        if (*accelerator) {
            lazy.skip_set = **accelerator;
            lazy.has_skip_set = true;
        }
    }
    engine.lazy_dfa = lazy;
    return Error::None;
}

// Finds a scan whose hit already settles the answer, with nothing left to confirm. Literals are
// asked before the class run, and nullopt sends the caller on to compare costs.
std::optional<ScanKind> selfDecidingScan(const PatternEngine& engine) {
    if (engine.prefilter.kind() != LiteralSetKind::None && !engine.prefilter.confirm) {
        return engine.prefilter.kind() == LiteralSetKind::SingleNeedle ? ScanKind::SingleNeedle
                                                                        : ScanKind::ManyLiterals;
    }
    const ClassRunRecord& run = engine.class_run;
    // A run that could take in '\n' is refused, since it might reach across a line end.
    if (run.present && run.no_newline && (run.byte_exact || !run.code_point_ranges.empty())) {
        return run.nibble_mode ? ScanKind::ClassRunNibbles : ScanKind::ClassRunRanges;
    }
    return std::nullopt;
}

// Compares primary first and lets secondary break a tie: {100, 4} beats {100, 5}, but equal costs
// beat nothing, so the earlier choice stays.
bool cheaper(const StrategyCost& a, const StrategyCost& b) {
    return a.primary < b.primary || (a.primary == b.primary && a.secondary < b.secondary);
}

// A position program that compiles, fits its footprint and lowers for the
// bitstream runner, priced.
struct BitProgramCandidate {
    BitProgramRecord record;
    BitstreamProgram lowered;
    StrategyCost cost;
};

// Each step may decline, and nullopt then means only that this way of matching is not available.
// Nothing is written to the engine until chooseBitProgram takes the candidate.
std::optional<BitProgramCandidate> bitProgramCandidate(const PatternEngine& engine, const SyntaxNode* root) {
    // Classes may hold '\n' only where a match may span lines.
    auto program = compilePositionProgram(root, engine.multi_line, engine.unicode);
    if (!program) return std::nullopt;
    auto record = makeBitProgramRecord(*program);
    if (!record) return std::nullopt;
    // Lowers the program held in the record, not the one just compiled, so that the two forms
    // stored together describe the same matcher.
    std::optional<BitstreamProgram> lowered = lowerBitProgram(record->program);
    if (!lowered) return std::nullopt;
    const StrategyCost cost =
        strategyCost({.kind = CostKind::BitProgram, .footprint = record->footprint, .op_count = program->op_count});
    return BitProgramCandidate{std::move(*record), *lowered, cost};
}

// What is chosen is what runs: the record and its lowered program go together.
void chooseBitProgram(PatternEngine& engine, BitProgramCandidate&& candidate) {
    StrategyRecord& strategy = engine.strategy;
    strategy.chosen = StrategyChoice::BitProgram;
    strategy.chosen_cost = candidate.cost;
    // A shuffle table may have been chosen a moment before; it is dropped so that the record holds
    // only what will run.
    strategy.shuffle_table.reset();
    strategy.bit_program = std::move(candidate.record);
    engine.bitstream_program = candidate.lowered;
}

}  // namespace

// Expects the class run, the prefilter and the flags to be filled in already. Only a real error is
// returned; a matcher that cannot be built just leaves the choice to the others.
Error buildEngineStrategy(PatternEngine& engine, const SyntaxNode* root, bool force_bit_program) {
    if (Error error = buildAutomata(engine, root); error != Error::None) return error;
    StrategyRecord& strategy = engine.strategy;
    strategy.automaton = engine.dense_dfa  ? AutomatonKind::DenseDfa
                         : engine.lazy_dfa ? AutomatonKind::LazyDfa
                                           : AutomatonKind::NfaSimulation;
    // Taken before any pricing, so the automaton cost, the accelerator fields and the filter set
    // are not filled in on this path. If the program cannot be built, the normal choice follows.
    if (force_bit_program) {
        if (std::optional<BitProgramCandidate> candidate = bitProgramCandidate(engine, root)) {
            chooseBitProgram(engine, std::move(*candidate));
            return Error::None;
        }
    }
    // Such patterns skip the scans, the shuffle table, the bit program and the line filter, and
    // both cost fields get the same fixed value.
    if (engine.multi_line && !engine.assertion_free) {
        strategy.chosen = StrategyChoice::Automaton;
        strategy.chosen_cost = strategy.automaton_cost = kFixedCost;
        return Error::None;
    }

    std::optional<ByteSetPlan> accelerator;
    if (engine.dense_dfa) {
        accelerator = engine.dense_dfa->accelerator;
    } else if (engine.lazy_dfa && engine.lazy_dfa->has_skip_set) {
        accelerator = engine.lazy_dfa->skip_set;
    }
    // Without an accelerator the spacing keeps its default, and that default is what the automaton
    // is priced with.
    if (accelerator) {
        strategy.has_accelerator = true;
        strategy.accelerator_weight = accelerator->weight();
        strategy.accelerator_spacing = accelerator->spacing();
    }
    strategy.automaton_cost = strategyCost({.kind = CostKind::Automaton,
                                            .skip_spacing = strategy.accelerator_spacing,
                                            .automaton = strategy.automaton,
                                            .line_anchored = engine.line_anchored});
    // Taken without comparing its cost to the others, since a hit needs no further matcher. The
    // automaton cost above stays on record beside it.
    if (std::optional<ScanKind> scan = selfDecidingScan(engine)) {
        strategy.chosen = StrategyChoice::SelfDecidingScan;
        strategy.chosen_cost = strategyCost({.kind = CostKind::SelfDecidingScan, .run_kind = *scan});
        return Error::None;
    }

    // The automaton is the choice to beat. If it costs 100, a shuffle table at 80 replaces it, and
    // a bit program at 90 then loses to the table.
    strategy.chosen = StrategyChoice::Automaton;
    strategy.chosen_cost = strategy.automaton_cost;
    if (engine.dense_dfa) {
        Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(*engine.dense_dfa);
        if (!table) return table.error();
        if (*table) {
            const StrategyCost cost = strategyCost({.kind = CostKind::ShuffleTable,
                                                    .table_bytes = (*table)->table.size(),
                                                    .width = (*table)->width,
                                                    .two_tables = (*table)->two_tables});
            if (cheaper(cost, strategy.chosen_cost)) {
                strategy.chosen = StrategyChoice::ShuffleTable;
                strategy.chosen_cost = cost;
                strategy.shuffle_table = std::move(*table);
            }
        }
    }
    // Priced last, against whichever of the automaton and the shuffle table is ahead.
    std::optional<BitProgramCandidate> candidate = bitProgramCandidate(engine, root);
    if (candidate && cheaper(candidate->cost, strategy.chosen_cost)) chooseBitProgram(engine, std::move(*candidate));

    // Needs the final cost, because the filter is judged against the matcher it would run in front
    // of. An empty result leaves filter_set empty.
    if (engine.dense_dfa) {
        Result<std::optional<FilterSet>> filter = makeLineFilter(*engine.dense_dfa, strategy.chosen_cost.primary);
        if (!filter) return filter.error();
        strategy.filter_set = std::move(*filter);
    }
    return Error::None;
}

}  // namespace prask
