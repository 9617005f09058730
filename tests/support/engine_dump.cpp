/*
 * Renders the facts of a pattern engine as text with a fixed order of lines. Small helpers each
 * format one record, and dumpPatternEngine joins their results behind labels. Helpers that print a
 * flag, a byte set or a pair begin with a space of their own, while the others leave it to the
 * label before them. A missing part prints as "-", so its line stays in place. Literals go through
 * quoteBytes, which keeps a newline inside one from splitting a line.
 */
#include "support/engine_dump.h"

#include <cstdio>

namespace prask {
namespace {

// The parameter type widens smaller counts, and a bool passed here prints as 0 or 1.
std::string number(uint64_t value) { return std::to_string(value); }

// The leading space lets calls be chained with + after any text.
std::string flag(std::string_view name, bool value) { return " " + std::string(name) + (value ? " 1" : " 0"); }

// Newline and the ten digits come out as " 0A 30-39".
std::string byteSetText(const ByteSet& set) {
    std::string out;
    forEachByteRun(set, [&](uint8_t lo, uint8_t hi) {
        char buffer[8];
        // The longest form, " XX-XX", takes 6 characters and the terminator, which fits in 8. For
        // a single byte the format leaves hi unused, which printf allows.
        std::snprintf(buffer, sizeof buffer, lo == hi ? " %02X" : " %02X-%02X", lo, hi);
        out += buffer;
        return true;
    });
    return out.empty() ? " -" : out;
}

// The count comes first, so an empty list prints as 0 and two strings as 2 "a" "b".
std::string listText(const std::vector<std::string>& list) {
    std::string out = number(list.size());
    for (const std::string& item : list) out += " " + quoteBytes(item);
    return out;
}

// The positions are read only when has_pair is set; otherwise a dash stands for the whole pair.
std::string pairText(const BytePair& pair, bool has_pair) {
    if (!has_pair) return " pair -";
    return " pair " + number(pair.pos1) + " " + number(pair.pos2) + flag("rare", pair.first_is_rare);
}

std::string needleText(const NeedleRecord& needle) {
    if (!needle.present) return "-";
    return quoteBytes(needle.needle) + pairText(needle.pair, needle.has_pair) + flag("caseless", needle.caseless);
}

// Each case must name the alternative the variant holds for that kind, since std::get throws on a
// mismatch. None returns early and so carries no confirm flag.
std::string prefilterText(const LiteralSet& set) {
    std::string out;
    switch (set.kind()) {
        case LiteralSetKind::None: return "-";
        case LiteralSetKind::SingleNeedle: {
            const SingleNeedle& single = std::get<SingleNeedle>(set.searcher);
            out = "single " + quoteBytes(single.needle) + pairText(single.pair, single.has_pair);
            break;
        }
        case LiteralSetKind::Teddy: {
            const TeddySet& teddy = std::get<TeddySet>(set.searcher);
            // Only sizes are printed for the larger searchers, not their tables.
            out = "teddy literals " + number(teddy.count) + " groups " + number(teddy.group_count);
            break;
        }
        case LiteralSetKind::AhoCorasick: {
            const AhoCorasick& ac = std::get<AhoCorasick>(set.searcher);
            out = "aho_corasick states " + number(ac.states.size()) + " edges " + number(ac.edges.size()) +
                  " max_len " + number(ac.max_len) + flag("has_empty", ac.has_empty);
            break;
        }
        case LiteralSetKind::FewLiterals:
            out = "few_literals " + number(std::get<FewLiterals>(set.searcher).literals.size());
            break;
    }
    return out + flag("confirm", set.confirm);
}

std::string classRunText(const ClassRunRecord& run) {
    if (!run.present) return "-";
    std::string out = "bytes" + byteSetText(run.bytes);
    out += " ranges " + number(run.range_count) + flag("nibble_mode", run.nibble_mode);
    // This is the number of ranges, not the ranges themselves, and a dash when there are none.
    out += " code_points " + (run.code_point_ranges.empty() ? std::string("-") : number(run.code_point_ranges.size()));
    out += " min_len " + number(run.min_len);
    // The sentinel is printed as a word so that it cannot be mistaken for a real limit.
    out += " max_count " + (run.max_count == kUnboundedRun ? std::string("unbounded") : number(run.max_count));
    out += flag("byte_exact", run.byte_exact) + flag("no_newline", run.no_newline) + flag("exact", run.exact) +
           flag("lazy", run.lazy);
    return out;
}

}  // namespace

// The bytes a, newline and FF become "a\n\xFF". Escaping the backslash and the quote keeps the
// closing quote unambiguous. Bytes from 0x7F up are escaped one by one, so UTF-8 text shows as its
// separate bytes.
std::string quoteBytes(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        // Where char is signed, a byte such as FF would be negative and print with more than two
        // digits.
        auto b = static_cast<uint8_t>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\' || c == '"') out += std::string("\\") + c;
        else if (b < 0x20 || b >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A dense automaton is reported first, so a lazy one present beside it does not show. With
// neither, the result is a dash.
std::string automatonText(const PatternEngine& engine) {
    if (engine.dense_dfa) return "dense states " + number(engine.dense_dfa->state_count);
    if (!engine.lazy_dfa) return "-";
    const LazyDfaProgram& lazy = *engine.lazy_dfa;
    std::string out = "lazy classes " + number(lazy.classes.count) + " anchored " + number(lazy.anchored) +
                      " word_look " + number(lazy.word_look);
    if (lazy.has_skip_set) out += " skip_spacing " + number(lazy.skip_set.spacing());
    return out;
}

std::string costText(const StrategyCost& cost) { return number(cost.primary) + " " + number(cost.secondary); }

// The route the search takes, with the costs that chose it.
std::string strategyText(const StrategyRecord& strategy) {
    // Both tables are indexed by the enumerator's numeric value, so their order must match the
    // enums. An enumerator added without an entry here would read past the end.
    static constexpr std::string_view kRoutes[] = {"scan", "automaton", "shuffle_table", "bit_program"};
    static constexpr std::string_view kAutomata[] = {"dense", "lazy", "nfa"};
    std::string out = std::string(kRoutes[static_cast<int>(strategy.chosen)]) + " automaton " +
                      std::string(kAutomata[static_cast<int>(strategy.automaton)]) + " cost " +
                      costText(strategy.chosen_cost) + " automaton_cost " + costText(strategy.automaton_cost);
    // These parts add their label only when present, so the length of the route line varies.
    if (strategy.has_accelerator) out += " accelerator " + number(strategy.accelerator_spacing);
    if (strategy.bit_program) out += " footprint " + number(strategy.bit_program->footprint);
    if (strategy.filter_set) out += " filter " + number(strategy.filter_set->table_count);
    return out;
}

std::string dumpPatternEngine(const PatternEngine& engine) {
    std::string out;
    out += "required_literal " + quoteBytes(engine.required_literal) + "\n";
    out += "literals " + listText(engine.literals) + "\n";
    out += "exact_literals " + listText(engine.exact_literals) + "\n";
    out += "prefilter " + prefilterText(engine.prefilter) + "\n";
    out += "needle " + needleText(engine.needle) + "\n";
    out += "line_start_text " + needleText(engine.line_start_needle) + "\n";
    out += "class_run " + classRunText(engine.class_run) + "\n";
    // No space after the label, because byteSetText supplies it, also for the dash of an empty
    // set.
    out += "first_bytes" + byteSetText(engine.first_bytes.set) + "\n";
    out += "nfa states " + number(engine.nfa.states.size()) + " start " + number(engine.nfa.start) + "\n";
    out += "bounds_dfa " + std::string(engine.bounds_dfa ? "present" : "-") + "\n";
    out += "automaton " + automatonText(engine) + "\n";
    out += "route " + strategyText(engine.strategy) + "\n";
    out += "flags" + flag("matches_empty", engine.matches_empty) + flag("always_matches", engine.always_matches) +
           flag("multi_line", engine.multi_line) + flag("assertion_free", engine.assertion_free) +
           flag("boundary_free", engine.boundary_free) + flag("line_context", engine.line_context) +
           flag("strict_line_end", engine.strict_line_end) + flag("unicode", engine.unicode) +
           flag("line_anchored", engine.line_anchored) + "\n";
    return out;
}

// Ends in a newline like the engine dump, so the two texts can be joined directly.
std::string dumpCaselessAids(const CompiledMatcher& matcher) {
    return "caseless_needle " + quoteBytes(matcher.caseless_needle) + "\ncase_variants " +
           listText(matcher.case_variants) + "\n";
}

}  // namespace prask
