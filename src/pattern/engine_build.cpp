/*
 * Compiles pattern text into a PatternEngine holding everything a search reads. build parses the
 * text, compiles the NFA, takes literal facts from the interned tree, then adds the prefilter,
 * needles, class run, strategy and match bounds to one shared engine. The order matters, since
 * later steps read fields that earlier ones fill: buildPrefilter reads the literals, and
 * buildClassRun and buildEngineStrategy read the flags. buildEngine wraps it all and turns a
 * failed allocation into an error value.
 */
#include "pattern/pattern_engine.h"

#include <algorithm>
#include <new>

#include "pattern/engine_strategy.h"
#include "pattern/intern/intern_pattern.h"
#include "pattern/nfa/bounds_program.h"
#include "pattern/nfa/nfa_builder.h"
#include "pattern/nfa/nfa_facts.h"
#include "pattern/prefilter/caseless_aids.h"
#include "pattern/prefilter/class_run_record.h"
#include "pattern/prefilter/class_run_summary.h"
#include "pattern/prefilter/graph_literal_sets.h"
#include "pattern/prefilter/literal_extract.h"
#include "pattern/prefilter/literal_set.h"
#include "pattern/syntax/pattern_parser.h"

namespace prask {
namespace {

// Shared by build and caselessText, so the second, case-sensitive parse differs from the first in
// case_insensitive alone.
ParseOptions parseOptions(const EngineOptions& options) {
    return {.case_insensitive = options.case_insensitive,
            .multi_line = options.multi_line,
            .multi_line_soft = options.multi_line_soft,
            .dot_all = options.dot_all,
            .unicode = options.unicode,
            .whole_word = options.whole_word,
            .strip_cr = options.strip_cr,
            .extended = options.extended};
}

// Without with_plan the pair fields keep their defaults and plan_pairs is not read; the caseless
// needle is made that way.
NeedleRecord needleRecord(std::string_view text, bool with_plan, bool plan_pairs) {
    NeedleRecord record;
    record.needle = text;
    record.present = true;
    if (with_plan) {
        StoredPlan plan = planNeedle(text, plan_pairs);
        record.pair = plan.pair;
        record.has_pair = plan.has_pair;
    }
    return record;
}

// The prefilter: the exact alternation when the pattern is one (a hit is a
// match), else the root's literal set, else the required literal. Too many
// literals, or too many bytes of them, leave it out.
Error buildPrefilter(PatternEngine& engine, const SyntaxNode* root) {
    std::optional<std::vector<std::string>> exact = exactAlternationLiterals(root);
    const std::vector<std::string>* list = nullptr;
    bool confirm = true;
    // An exact alternation with no literals counts as none, and the weaker sources below are
    // tried.
    if (exact && !exact->empty()) {
        engine.exact_literals = std::move(*exact);
        list = &engine.exact_literals;
        confirm = false;
    } else if (!engine.literals.empty()) {
        list = &engine.literals;
    } else if (!engine.required_literal.empty()) {
        StoredPlan plan = planNeedle(engine.required_literal, engine.plan_pairs);
        engine.prefilter.searcher = SingleNeedle{engine.required_literal, plan.pair, plan.has_pair};
        engine.prefilter.confirm = true;
        return Error::None;
    } else {
        return Error::None;
    }
    engine.prefilter_list.assign(list->begin(), list->end());
    Result<LiteralSet> set = buildLiteralSet(engine.prefilter_list, confirm, engine.plan_pairs);
    if (set) {
        engine.prefilter = std::move(*set);
        return Error::None;
    }
    // Drops the list so that the engine does not keep one without its set. Only OutOfMemory stops
    // the build; after other errors the engine simply has no prefilter. exact_literals keeps its
    // strings, which build still reads when it decides on bounds.
    engine.prefilter_list.clear();
    return set.error() == Error::OutOfMemory ? Error::OutOfMemory : Error::None;
}

// The longest ASCII run of the case-sensitive build's required literal, lower
// case; empty when the text does not build that way.
std::string caselessText(std::string_view text, const EngineOptions& options) {
    ParseOptions sensitive = parseOptions(options);
    sensitive.case_insensitive = false;
    Result<SyntaxTree> tree = parsePattern(text, sensitive);
    if (!tree) return {};
    InternResult interned = internPattern(tree->root);
    return deriveCaselessAids(interned.facts[interned.table.root].required, options.unicode).needle;
}

// Records the class run of the pattern from two summaries: the loose one supplies the class and
// the least length, and the exact one can only upgrade that record. engine.multi_line must be set
// before the call.
void buildClassRun(PatternEngine& engine, const SyntaxNode* root) {
    RunSummary loose = summarizeRun(root);
    // A run that may be empty demands nothing of the text, so it is of no use for finding a match.
    if (!loose.valid || !loose.has_class || loose.min_len == 0) return;
    const RunClass& run_class = loose.run_class;
    // A UTF-8 class known only by its ASCII members would miss its other
    // characters.
    if (!run_class.byte_exact && !run_class.has_ranges) return;
    ByteSet bytes = run_class.bytes;
    // Only the copy loses '\n'. The comparison below uses the class's own set on both sides, so a
    // class that holds '\n' can still be marked exact.
    if (!engine.multi_line) bytes.erase('\n');
    engine.class_run = makeClassRunRecord(bytes, run_class.ranges, run_class.byte_exact, loose.min_len);

    ExactRunSummary exact = summarizeExactRun(root);
    // Both summaries must agree before the run counts as exact. If both report a least count of 3
    // over the same bytes, the record becomes exact and takes the upper count too; if the exact
    // summary says 2, the record stays loose.
    if (exact.valid && exact.min_count != 0 && exact.min_count == loose.min_len &&
        exact.run_class.byte_exact == run_class.byte_exact && exact.run_class.bytes == run_class.bytes) {
        engine.class_run.exact = true;
        engine.class_run.max_count = exact.max_count;
        engine.class_run.lazy = exact.lazy && exact.repeated;
    }
}

Result<std::unique_ptr<PatternEngine>> build(std::string_view text, const EngineOptions& options) {
    Result<SyntaxTree> tree = parsePattern(text, parseOptions(options));
    if (!tree) return fail(tree.error());
    const SyntaxNode* root = tree->root;

    auto engine = std::make_unique<PatternEngine>();
    // Set first, because buildPrefilter and needleRecord both plan their needles with it.
    engine->plan_pairs = readPlanPairsSetting();
    Result<NfaProgram> nfa = compileNfa(root);
    if (!nfa) return fail(nfa.error());
    engine->nfa = std::move(*nfa);

    {
        // facts refers into interned, which ends with this block, so what the engine needs is
        // stored on it here.
        InternResult interned = internPattern(root);
        const NodeFacts& facts = interned.facts[interned.table.root];
        engine->required_literal = facts.required;
        engine->line_anchored = facts.line_anchored;
        // The leading '\n' lets one search find the line start and the prefix together: prefix
        // "abc" gives "\nabc". The first line of a buffer has no '\n' before it, so this text
        // cannot find a match there.
        if (facts.line_anchored && !options.multi_line && !options.multi_line_soft && !options.case_insensitive &&
            !facts.prefix.empty()) {
            engine->line_start_text = "\n" + facts.prefix;
        }
        // A required literal of three bytes or more makes the set unnecessary. With "ab" the root
        // set is taken and buildPrefilter prefers it; with "abc" literals stays empty and the
        // single needle is used, unless the pattern is an exact alternation.
        if (engine->required_literal.size() < 3) engine->literals = rootLiteralSet(interned);
    }
    if (Error error = buildPrefilter(*engine, root); error != Error::None) return fail(error);

    if (options.case_insensitive) {
        engine->caseless_text = caselessText(text, options);
        if (!engine->caseless_text.empty()) {
            engine->needle = needleRecord(engine->caseless_text, false, engine->plan_pairs);
            engine->needle.caseless = true;
        }
    } else if (!engine->required_literal.empty()) {
        engine->needle = needleRecord(engine->required_literal, true, engine->plan_pairs);
    }
    if (!engine->line_start_text.empty()) {
        engine->line_start_needle = needleRecord(engine->line_start_text, true, engine->plan_pairs);
    }

    NfaFacts nfa_facts = computeNfaFacts(engine->nfa);
    engine->multi_line = options.multi_line;
    engine->steps_over_line_feed =
        std::any_of(engine->nfa.states.begin(), engine->nfa.states.end(),
                    [](const NfaState& s) { return s.kind == NfaKind::ByteClass && s.bytes.contains('\n'); });
    // Outside multi-line mode a text is one line: no match holds a '\n'.
    engine->matches_stay_in_lines = !options.multi_line || !engine->steps_over_line_feed;
    engine->line_context = options.multi_line || options.multi_line_soft;
    engine->strict_line_end = !options.multi_line_soft;
    engine->unicode = options.unicode;
    engine->always_matches = nfa_facts.always_matches;
    engine->matches_empty = nfa_facts.matches_empty;
    engine->empty_at_line_start = nfa_facts.empty_at_line_start;
    engine->assertion_free = nfa_facts.assertion_free;
    // True when no match can be empty and no anchor can test a text or line edge. A line anchor
    // counts only with line_context, so outside both multi-line modes it does not clear the flag.
    // buildAutomata skips the automata of a multi-line pattern when this is false.
    engine->boundary_free = !(engine->matches_empty || engine->always_matches || nfa_facts.has_text_anchor ||
                              (engine->line_context && nfa_facts.has_line_anchor));
    engine->first_bytes = makeByteSetPlan(nfa_facts.first_bytes);

    buildClassRun(*engine, root);
    // After the class run and the prefilter, which the strategy choice reads.
    if (Error error = buildEngineStrategy(*engine, root, options.force_bit_program); error != Error::None) {
        return fail(error);
    }

    // Match bounds: where a match starts and ends, for patterns whose literals
    // or class run cannot tell.
    if (wantsBoundsRecord(engine->nfa.states, !engine->exact_literals.empty(), engine->class_run,
                          engine->line_context)) {
        Result<std::unique_ptr<BoundsRecord>> bounds =
            buildBoundsRecord(engine->nfa.states, engine->nfa.start, engine->unicode);
        // Unlike a literal set that cannot be built, a failure here ends the whole build, whatever
        // the error.
        if (!bounds) return fail(bounds.error());
        engine->bounds_dfa = std::move(*bounds);
    }
    return engine;
}

}  // namespace

// The containers and make_unique report lack of memory by throwing. The catch keeps std::bad_alloc
// from reaching the caller, and the half-built engine is freed as the stack unwinds.
Result<std::unique_ptr<PatternEngine>> buildEngine(std::string_view text, const EngineOptions& options) {
    try {
        return build(text, options);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
