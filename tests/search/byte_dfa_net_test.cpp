// The differential net of the byte automata: random DFAs and random buffers,
// where every runner path, the shuffle table and the line filter must agree
// with a plain scalar walk over the original tables, and minimisation must
// keep the language and leave no equivalent pair. Seeded and reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pattern/dfa/byte_dfa_fixture.h"
#include "pattern/dfa/dfa_minimize.h"
#include "pattern/dfa/line_filter.h"
#include "pattern/dfa/shuffle_table.h"
#include "search/dense_dfa_scan.h"
#include "search/exact_buffer.h"
#include "search/shuffle_dfa.h"

namespace prask {
namespace {

using test::ExactBuffer;
using test::PlainDfa;

// Bytes of every class, line feeds and a few others.
std::string alphabetOf(const PlainDfa& plain) {
    // The line feed stands twice so that random picks draw it more often and texts break into
    // several lines.
    std::string alphabet = "\n\nab e_Z";
    for (unsigned b = 0; b < 256; ++b) {
        // Bytes of class 0 are left out here; the fixed characters and the 80 byte below are
        // present whatever their class.
        if (plain.classes.class_of[b] != 0) alphabet.push_back(static_cast<char>(b));
    }
    alphabet.push_back('\x80');
    return alphabet;
}

// With one_line set, line feeds turn into 'e' rather than being removed, so the text keeps its
// size.
std::string randomBuffer(std::mt19937_64& rng, const std::string& alphabet, size_t size, bool one_line) {
    std::string text = test::randomText(rng, size, alphabet);
    if (one_line) std::ranges::replace(text, '\n', 'e');
    return text;
}

// The same table with rows of 32 states, run byte by byte.
ShuffleTableRecord widened(const ShuffleTableRecord& narrow) {
    ShuffleTableRecord wide = narrow;
    wide.width = 32;
    // Each narrow row has 16 entries, one for each state.
    size_t rows = narrow.table.size() / 16;
    wide.table.assign(rows * 32, 0);
    for (size_t r = 0; r < rows; ++r) {
        // The first 16 entries of a wide row repeat the narrow row. The other 16 map each state to
        // itself; they are padding, since a walk that starts below 16 and follows narrow entries
        // below 16 does not get there.
        for (size_t s = 0; s < 32; ++s) wide.table[r * 32 + s] = s < 16 ? narrow.table[r * 16 + s] : uint8_t(s);
    }
    return wide;
}

// Splits without the line feeds. "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a": a
// final line feed opens no further line, and an empty text has no lines. The views point into
// text, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (from < text.size()) {
        // find returns npos for a last line without a line feed, and min turns that into the end
        // of the text.
        size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Three builds of one DFA that must give the same answers. Removing an optional part from two of
// them makes the runners take the path that does without it.
struct Paths {
    DenseDfa built;
    DenseDfa no_byte_tables;
    DenseDfa no_accelerator;
};

TEST(ByteDfaNet, RunnersAgreeWithThePlainWalk) {
    std::mt19937_64 rng(20261214);
    // Each counter adds up the rounds in which an optional part was built. Most checks below are
    // skipped when their part is missing, so the totals at the end show that they ran at all.
    size_t with_accelerator = 0, with_byte_tables = 0, anchored = 0, shuffled = 0, two_tables = 0, filters = 0,
           chunk_filters = 0;
    for (int round = 0; round < 400; ++round) {
        // A quarter are small DFAs with twin states, which merge into filters.
        test::RandomDfaOptions options{.max_states = round % 2 != 0 ? 100u : 12u};
        if (round % 4 == 0) options = {.max_states = 8, .twin_share = 1};
        PlainDfa plain = test::randomDfa(rng, options);
        if (round % 4 == 0) {
            // What filters need: no accelerator (the start leaves on every
            // class), no empty-line match, no dead-end search, no end-only
            // match, and a rare match (one twin pair accepting). '\n'
            // (class 1) back to the start allows chunk mode.
            uint32_t half = static_cast<uint32_t>(plain.tables.state_count / 2);
            uint32_t start = plain.parts.start;
            plain.parts.matches_empty = false;
            plain.parts.dead_ends_search = false;
            std::ranges::fill(plain.tables.accepting, 0);
            if (half > 1) {
                // Picks a state that is not the start or its twin. With half = 4 and start = 1 the
                // sum is 2, 3 or 4, which gives state 2, 3 or 0. The test for half > 1 also keeps
                // the modulus from being zero.
                uint32_t a = (start + 1 + rng() % (half - 1)) % half;
                plain.tables.accepting[a] = plain.tables.accepting[a + half] = 1;
            }
            for (uint32_t st = 0; st < plain.tables.state_count; ++st) {
                // Every state returns to the start on class 1, so nothing read on one line carries
                // over into the next.
                plain.t1(st, 1) = start;
                if (st == start) plain.t1(st, 0) = (start + 1) % half;
            }
            // Has to come after the edits to T1, or T2 would keep the old random transitions.
            plain.tables.T2 = plain.tables.T1;
        }
        Paths paths{plain.finish(), plain.finish(), plain.finish()};
        // The optional parts are reset after finish, so the transition tables and the start of the
        // three builds stay the same.
        paths.no_byte_tables.byte_tables.reset();
        paths.no_accelerator.accelerator.reset();
        with_accelerator += paths.built.accelerator.has_value();
        with_byte_tables += paths.built.byte_tables.has_value();
        anchored += plain.parts.dead_ends_search;
        Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(paths.built);
        ASSERT_TRUE(table.has_value());
        std::optional<ShuffleTableRecord> wide;
        if (table->has_value()) {
            wide = widened(**table);
            ++shuffled;
            two_tables += (*table)->two_tables;
        }
        Result<std::optional<FilterSet>> filter = makeLineFilter(paths.built, 0xFFFFFFFF);
        ASSERT_TRUE(filter.has_value());
        filters += filter->has_value();
        chunk_filters += filter->has_value() && (*filter)->chunkMode();

        std::string alphabet = alphabetOf(plain);
        // Every 25th round gets a 41st buffer of 70000 bytes; the others hold 0 to 200 bytes.
        // About half of the large ones are a single line.
        int buffers = round % 25 == 0 ? 41 : 40;
        for (int k = 0; k < buffers; ++k) {
            bool large = k == 40;
            std::string text = randomBuffer(rng, alphabet, large ? 70000 : rng() % 201, large && rng() % 2);
            ExactBuffer exact(text);
            std::string_view view = exact.view();
            SCOPED_TRACE(::testing::Message() << "round " << round << " buffer " << k);
            // The plain walk runs once for each buffer, and its two answers are the yardstick for
            // all three builds below.
            bool any_line = plain.matchAnyLine(text);
            bool one_line = plain.matchLine(text);
            for (const DenseDfa* dfa : {&paths.built, &paths.no_byte_tables, &paths.no_accelerator}) {
                ASSERT_EQ(scanLinesDenseDfa(*dfa, view), any_line);
                ASSERT_EQ(matchLineDenseDfa(*dfa, view), one_line);
            }
            if (table->has_value() && !text.empty()) {
                // The shuffle runner is compared with a separate plain walk, made with false as
                // second argument, and the 16-state and 32-state tables must both give its answer.
                bool expected = plain.matchAnyLine(text, false);
                ASSERT_EQ(matchShuffleDfa(**table, view), expected);
                ASSERT_EQ(matchShuffleDfa(*wide, view), expected);
            }
            if (filter->has_value()) {
                const FilterSet& f = **filter;
                for (std::string_view line : linesOf(text)) {
                    // The filter is checked in one direction: it must not reject a line that
                    // matches. Letting through a line that does not match is allowed, because an
                    // exact matcher decides afterwards.
                    if (plain.matchLine(line)) {
                        ASSERT_FALSE(filterRejects(f, ExactBuffer(line).view()));
                    }
                }
                // In chunk mode the filter reads several lines at once, so a buffer with one
                // matching line must survive as a whole.
                if (f.chunkMode() && any_line) {
                    ASSERT_FALSE(filterRejects(f, view));
                }
                // Lanes start at line starts, where '\n' has put the filter back.
                if (f.chunkMode()) {
                    ASSERT_EQ(filterRejectsLines(f, view), filterRejects(f, view));
                }
            }
            // The chain decides about a single line, so buffers with a line feed are left out.
            if (table->has_value() && text.find('\n') == std::string::npos) {
                // The filter joins the chain when it has block mode. Otherwise the pointer is null
                // and the shuffle table has to decide alone.
                const FilterSet* block = filter->has_value() && (*filter)->blockMode() ? &**filter : nullptr;
                LineFilterChain chain{block, &**table};
                LineDecision expected = one_line ? LineDecision::Matched : LineDecision::NotMatched;
                ASSERT_EQ(matchLineFiltered(chain, view), expected);
            }
        }
    }
    // Every path was taken.
    EXPECT_GT(with_accelerator, 20u);
    EXPECT_GT(with_byte_tables, 20u);
    EXPECT_GT(anchored, 20u);
    EXPECT_GT(shuffled, 20u);
    EXPECT_GT(two_tables, 5u);
    EXPECT_GT(filters, 20u);
    EXPECT_GT(chunk_filters, 4u);
}

TEST(ByteDfaNet, WordStartAgreesWithThePlainWalk) {
    std::mt19937_64 rng(1214);
    for (int round = 0; round < 200; ++round) {
        PlainDfa plain = test::randomDfa(rng, {.max_states = 60, .word_context = true});
        DenseDfa dfa = plain.finish();
        std::string alphabet = alphabetOf(plain) + "xy9_.";
        for (int k = 0; k < 30; ++k) {
            std::string text = test::randomText(rng, rng() % 60, alphabet);
            // An empty optional means that the plain walk could not decide. The runner must be
            // undecided on exactly the same texts, and matched is compared when there is an
            // answer.
            std::optional<bool> expected = plain.matchWordLine(text);
            MatchVerdict verdict = matchDenseDfaWordStart(dfa, ExactBuffer(text).view());
            ASSERT_EQ(verdict.decided, expected.has_value()) << round << " " << k;
            if (expected) {
                ASSERT_EQ(verdict.matched, *expected) << round << " " << k;
            }
        }
    }
}

// A DFA over letters (table, class) given by plain tables.
struct Automaton {
    uint32_t n;
    uint32_t stride;
    std::vector<uint32_t> t1, t2;
    std::vector<uint8_t> accepting;

    // Letters below stride use t1 and the next stride letters use t2. With stride 3, letter 4 is
    // class 1 of t2.
    uint32_t step(uint32_t s, uint32_t letter) const {
        const std::vector<uint32_t>& t = letter < stride ? t1 : t2;
        return t[static_cast<size_t>(s) * stride + letter % stride];
    }
};

// Whether state a of x and state b of y accept the same words: a search over
// the pair product; an unknown entry matches only an unknown entry.
bool equivalent(const Automaton& x, uint32_t a, const Automaton& y, uint32_t b) {
    std::vector<uint8_t> seen(static_cast<size_t>(x.n) * y.n, 0);
    std::vector<std::pair<uint32_t, uint32_t>> stack = {{a, b}};
    // Pairs are marked when they are pushed, so each one enters the stack at most once and the
    // search ends after at most x.n * y.n pairs.
    seen[static_cast<size_t>(a) * y.n + b] = 1;
    while (!stack.empty()) {
        auto [p, q] = stack.back();
        stack.pop_back();
        if (x.accepting[p] != y.accepting[q]) return false;
        for (uint32_t letter = 0; letter < 2 * x.stride; ++letter) {
            uint32_t p2 = x.step(p, letter);
            uint32_t q2 = y.step(q, letter);
            // One side unknown makes the states different. When both are unknown there is no
            // successor to follow, and kUnknownState must not be used as an index below.
            if ((p2 == kUnknownState) != (q2 == kUnknownState)) return false;
            if (p2 == kUnknownState) continue;
            uint8_t& mark = seen[static_cast<size_t>(p2) * y.n + q2];
            if (!mark) {
                mark = 1;
                stack.push_back({p2, q2});
            }
        }
    }
    return true;
}

// Builds a random automaton and blows it up with one to three copies of each state, so that there
// are equivalent states for the minimiser to merge.
Automaton randomWithTwins(std::mt19937_64& rng) {
    uint32_t base = 1 + rng() % 30;
    uint32_t copies = 1 + rng() % 3;
    uint32_t stride = 1 + rng() % 5;
    Automaton a{base * copies, stride, {}, {}, {}};
    std::vector<uint32_t> base_t1(base * stride), base_t2(base * stride);
    std::vector<uint8_t> base_accepting(base);
    for (auto* t : {&base_t1, &base_t2}) {
        for (uint32_t& e : *t) e = rng() % 20 == 0 ? kUnknownState : static_cast<uint32_t>(rng() % base);
    }
    for (uint8_t& f : base_accepting) f = rng() % 3 == 0;
    // State s of copy c is base state s; its successors go to any copy.
    std::vector<uint32_t> order(a.n);
    for (uint32_t i = 0; i < a.n; ++i) order[i] = i;
    // Mixes the state numbers, so the copies do not sit at a fixed distance from each other.
    std::shuffle(order.begin(), order.end(), rng);
    a.t1.resize(a.n * stride);
    a.t2.resize(a.n * stride);
    a.accepting.resize(a.n);
    for (uint32_t i = 0; i < a.n; ++i) {
        uint32_t s = i % base;
        a.accepting[order[i]] = base_accepting[s];
        for (uint32_t c = 0; c < stride; ++c) {
            for (auto [from, to] : {std::pair{&base_t1, &a.t1}, std::pair{&base_t2, &a.t2}}) {
                // t is a base state; adding a multiple of base picks one of its copies. With base
                // 5, t = 2 and three copies the choice is 2, 7 or 12, and order turns that into
                // the final number. An unknown entry is kept as it is.
                uint32_t t = (*from)[s * stride + c];
                (*to)[order[i] * stride + c] = t == kUnknownState ? t : order[t + base * (rng() % copies)];
            }
        }
    }
    return a;
}

TEST(ByteDfaNet, MinimisationKeepsTheLanguageAndLeavesNoEquivalentPair) {
    std::mt19937_64 rng(3119);
    for (int round = 0; round < 300; ++round) {
        Automaton original = randomWithTwins(rng);
        // The minimiser rewrites the tables and the accepting flags in place, so it gets a copy
        // and the original stays as the reference.
        Automaton reduced = original;
        std::vector<uint32_t>* tables[] = {&reduced.t1, &reduced.t2};
        std::vector<uint32_t> map;
        Result<uint32_t> count = minimizeDfa(original.n, original.stride, tables, reduced.accepting, map);
        ASSERT_TRUE(count.has_value());
        // Must be set before the comparisons, because equivalent sizes and indexes its pair table
        // with n.
        reduced.n = *count;
        ASSERT_EQ(reduced.t1.size(), static_cast<size_t>(reduced.n) * reduced.stride);
        // map leads from an old state to its merged one. Every state is compared, not just one
        // start, so a wrong merge shows up even where few paths lead.
        for (uint32_t s = 0; s < original.n; ++s) ASSERT_TRUE(equivalent(original, s, reduced, map[s])) << round;
        // Checks that nothing was left to merge: any two remaining states must differ on some
        // word.
        for (uint32_t a = 0; a < reduced.n; ++a) {
            for (uint32_t b = a + 1; b < reduced.n; ++b) ASSERT_FALSE(equivalent(reduced, a, reduced, b)) << round;
        }
    }
}

}  // namespace
}  // namespace prask
