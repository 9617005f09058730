// Hand-written and random byte DFAs given as plain row tables, and the plain
// scalar walks over those tables that every finished form and runner must
// agree with.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "pattern/dfa/dense_dfa_finish.h"

namespace prask::test {

// Class 0 holds every byte not named; class k + 1 the bytes of sets[k].
inline ByteClassMap classMap(std::vector<std::string_view> sets) {
    ByteClassMap map;
    map.count = static_cast<uint16_t>(sets.size() + 1);
    for (size_t k = 0; k < sets.size(); ++k) {
        for (char c : sets[k]) map.class_of[static_cast<uint8_t>(c)] = static_cast<uint8_t>(k + 1);
    }
    for (unsigned b = 0; b < 256; ++b) map.representative[map.class_of[b]] = static_cast<uint8_t>(b);
    return map;
}

// A DFA over plain state ids; T2 defaults to T1.
struct PlainDfa {
    ByteClassMap classes;
    DfaTables tables;
    DenseDfaParts parts;

    PlainDfa(ByteClassMap map, uint32_t states, uint32_t start) : classes(map) {
        tables.T1.assign(static_cast<size_t>(states) * map.count, start);
        tables.T2 = tables.T1;
        tables.accepting.assign(states, 0);
        tables.state_count = states;
        parts.state_count = states;
        parts.start = start;
        parts.word_start = start;
    }
    uint16_t width() const { return classes.count; }
    uint32_t& t1(uint32_t s, unsigned c) { return tables.T1[static_cast<size_t>(s) * width() + c]; }
    uint32_t& t2(uint32_t s, unsigned c) { return tables.T2[static_cast<size_t>(s) * width() + c]; }
    uint32_t t1(uint32_t s, unsigned c) const { return tables.T1[static_cast<size_t>(s) * width() + c]; }
    uint32_t t2(uint32_t s, unsigned c) const { return tables.T2[static_cast<size_t>(s) * width() + c]; }
    uint32_t t3(uint32_t s, unsigned c) const { return tables.T3[static_cast<size_t>(s) * width() + c]; }
    // Both tables: state s moves to t on the class of `byte`.
    void on(uint32_t s, uint8_t byte, uint32_t t) { t1(s, classes.class_of[byte]) = t2(s, classes.class_of[byte]) = t; }
    void onEvery(uint32_t s, uint32_t t) {
        for (unsigned c = 0; c < width(); ++c) t1(s, c) = t2(s, c) = t;
    }
    bool accepts(uint32_t s) const { return tables.accepting[s] != 0; }
    uint8_t cls(std::string_view text, size_t i) const { return classes.class_of[static_cast<uint8_t>(text[i])]; }

    DenseDfa finish() const {
        Result<DenseDfa> dfa = finishDenseDfa(classes, DfaTables(tables), parts);
        EXPECT_TRUE(dfa.has_value());
        return std::move(*dfa);
    }

    // One line: T1 for every byte but the last, T2 for the last.
    bool matchLine(std::string_view line) const {
        if (line.empty()) return parts.matches_empty;
        uint32_t s = parts.start;
        if (accepts(s)) return true;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            s = t1(s, cls(line, i));
            if (accepts(s)) return true;
        }
        return accepts(t2(s, cls(line, line.size() - 1)));
    }

    // Any '\n'-separated line; the empty rest after a final '\n' is no line.
    bool matchAnyLine(std::string_view buffer, bool empty_lines_count = true) const {
        size_t from = 0;
        while (from < buffer.size()) {
            size_t end = buffer.find('\n', from);
            if (end == std::string_view::npos) end = buffer.size();
            std::string_view line = buffer.substr(from, end - from);
            if ((empty_lines_count || !line.empty()) && matchLine(line)) return true;
            from = end + 1;
        }
        return false;
    }

    // One line of a word-context DFA: the table of each step follows the
    // next byte's word class; with ascii_only, meeting a byte of 0x80 or more
    // before the answer is known leaves it undecided.
    std::optional<bool> matchWordLine(std::string_view line) const {
        if (line.empty()) return parts.matches_empty;
        auto high = [&](size_t i) { return parts.ascii_only && static_cast<uint8_t>(line[i]) >= 0x80; };
        auto word = [&](size_t i) { return isWordByte(static_cast<uint8_t>(line[i])); };
        if (high(0)) return std::nullopt;
        uint32_t s = word(0) ? parts.word_start : parts.start;
        if (accepts(s)) return true;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if (high(i + 1)) return std::nullopt;
            s = word(i + 1) ? t3(s, cls(line, i)) : t1(s, cls(line, i));
            if (accepts(s)) return true;
        }
        return accepts(t2(s, cls(line, line.size() - 1)));
    }
};

// "^foo|bar" as a line DFA in which '\n' is an ordinary byte: 0 accepting,
// 1 line start, 2 "f", 3 "fo", 4 mid-line, 5 mid-line after "f" (the futures
// of 4), 6 "b", 7 "ba".
inline PlainDfa fooOrBarDfa() {
    PlainDfa plain(classMap({"f", "o", "b", "a", "r", "\n"}), 8, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    for (uint32_t s = 1; s < 8; ++s) {
        plain.onEvery(s, s == 2 || s == 3 ? 5 : 4);
        plain.on(s, 'b', 6);
    }
    plain.on(1, 'f', 2);
    plain.on(2, 'o', 3);
    plain.on(3, 'o', 0);
    plain.on(6, 'a', 7);
    plain.on(7, 'r', 0);
    return plain;
}

// A random complete DFA of 1 to max_states states over 3 to 6 classes, one of
// them '\n' alone. A T1 step into an accepting state is an accepting T2 step
// too (a match found stays found at the line end); the dead state, when
// there is one, is a sink.
struct RandomDfaOptions {
    uint32_t max_states = 100;
    bool word_context = false;
    double twin_share = 0.3;  // DFAs whose states come in equivalent pairs, which merge into filters
};

// Every state s gets a twin s + n with the same futures; each entry leads to
// the target or its twin, except entries to the start or the dead state.
inline PlainDfa withTwins(std::mt19937_64& rng, const PlainDfa& plain) {
    uint32_t n = static_cast<uint32_t>(plain.tables.state_count);
    PlainDfa twins(plain.classes, 2 * n, plain.parts.start);
    twins.parts = plain.parts;
    twins.parts.state_count = 2 * n;
    for (uint32_t s = 0; s < 2 * n; ++s) {
        twins.tables.accepting[s] = plain.tables.accepting[s % n];
        for (unsigned c = 0; c < plain.width(); ++c) {
            auto twin = [&](uint32_t t) {
                return t == plain.parts.start || t == plain.parts.dead || rng() % 2 ? t : t + n;
            };
            twins.t1(s, c) = twin(plain.t1(s % n, c));
            twins.t2(s, c) = twin(plain.t2(s % n, c));
        }
    }
    return twins;
}

inline PlainDfa randomDfa(std::mt19937_64& rng, RandomDfaOptions options = {}) {
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    unsigned classes = 3 + pick(4);
    // Rare-byte classes let the start state get an accelerator; random
    // partitions give common bytes their own classes.
    static constexpr std::string_view kRare[] = {"q", "z", "#~", "\x80\xff", "Q", "`"};
    static constexpr std::string_view kCommon[] = {"e", "t ", "aio", "_(", "0123456789", "xyz"};
    std::vector<std::string_view> sets = {"\n"};
    bool rare = chance(0.5);
    unsigned offset = pick(6);
    for (unsigned k = 2; k < classes; ++k) sets.push_back(rare ? kRare[k - 2] : kCommon[(k - 2 + offset) % 6]);
    ByteClassMap map = classMap(sets);
    uint32_t states = 1 + pick(options.max_states);
    uint32_t start = pick(states);
    PlainDfa dfa(map, states, start);
    double accept_share = chance(0.2) ? 0 : 0.02 + 0.2 * std::uniform_real_distribution<double>(0, 1)(rng);
    for (uint32_t s = 0; s < states; ++s) dfa.tables.accepting[s] = chance(accept_share) ? 1 : 0;
    if (chance(0.9)) dfa.tables.accepting[start] = 0;
    uint32_t dead = kUnknownState;
    if (!options.word_context && states > 2 && chance(0.25)) {
        do {
            dead = pick(states);
        } while (dead == start);
        dfa.tables.accepting[dead] = 0;
        dfa.parts.dead = dead;
        dfa.parts.dead_ends_search = true;
    }
    bool newline_resets = chance(0.5);
    bool start_loops = chance(0.7);
    auto successor = [&](uint32_t s, unsigned c) -> uint32_t {
        if (s == dead) return dead;
        if (c == 1 && newline_resets) return start;
        if (s == start && start_loops && (c == 0 || chance(0.3))) return start;
        return pick(states);
    };
    auto fill = [&](std::vector<uint32_t>& table) {
        table.resize(static_cast<size_t>(states) * map.count);
        for (uint32_t s = 0; s < states; ++s) {
            for (unsigned c = 0; c < map.count; ++c) table[static_cast<size_t>(s) * map.count + c] = successor(s, c);
        }
    };
    fill(dfa.tables.T1);
    if (options.word_context) fill(dfa.tables.T3);
    if (chance(0.4)) {
        dfa.tables.T2 = dfa.tables.T1;
    } else {
        fill(dfa.tables.T2);
    }
    for (uint32_t s = 0; s < states; ++s) {
        for (unsigned c = 0; c < map.count; ++c) {
            bool keeps_start = s == start && start_loops && c == 0;
            if (keeps_start && dfa.accepts(dfa.t2(s, c))) dfa.t2(s, c) = start;
            if (dfa.accepts(dfa.t1(s, c))) dfa.t2(s, c) = dfa.t1(s, c);
        }
    }
    if (!options.word_context && chance(options.twin_share)) dfa = withTwins(rng, dfa);
    dfa.parts.matches_empty = chance(0.2);
    dfa.parts.word_context = options.word_context;
    dfa.parts.word_start = options.word_context ? pick(states) : start;
    dfa.parts.ascii_only = options.word_context && chance(0.5);
    return dfa;
}

}  // namespace prask::test
