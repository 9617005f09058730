// The lazy DFA cache and the line lazy DFA, checked against the reference
// simulator: on generated programs and lines every decided answer equals the
// reference's, also under budgets so small that rebuilds and give-ups happen.
#include "search/line_lazy_dfa.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "search/exact_buffer.h"
#include "pattern/dfa/lazy_dfa_cache.h"
#include "search/skip_set.h"
#include "support/faulty_memory.h"
#include "support/nfa_sketch.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::ExactBuffer;
using test::makeLazyDfaProgram;
using test::referenceAnyLineMatches;
using test::referenceMatches;
using test::sketchNfa;

// The first field says whether the line matched and the second whether the engine could tell. An
// undecided verdict compares equal to kUndecided only when its first field is 0 too.
constexpr MatchVerdict kMatched{1, 1};
constexpr MatchVerdict kNotMatched{0, 1};
constexpr MatchVerdict kUndecided{0, 0};

// Wraps the reference's plain yes or no as a decided verdict, so comparing against it also fails
// when the engine answered undecided.
MatchVerdict decided(bool matched) { return {static_cast<uint8_t>(matched), 1}; }

std::pmr::memory_resource* heap() { return std::pmr::new_delete_resource(); }

// A budget of 0 stands for the default derived from the number of NFA states, so a test that wants
// the tightest cache passes 1. The search reaches its program through a pointer, and the tests
// keep that program in a named local for as long as the search is used.
LazySearch makeSearch(const LazyDfaProgram& program, uint64_t budget = 0) {
    if (budget == 0) budget = lazySearchBudget(program.nfa.size());
    return createLazySearch(heap(), program, budget, kLazySearchResets).value();
}

// Programs that look at word boundaries need the word variant of the matcher, so the choice
// follows the program's word_look and not the caller.
MatchVerdict matchLine(LazySearch& search, std::string_view line) {
    return search.program->word_look ? matchLineLazyDfaWord(search, line) : matchLineLazyDfa(search, line);
}

// The cache's state of `work_set` after closing from the start NFA state.
uint32_t internClosure(LazyDfaCache& cache, uint32_t nfa_state, const LookContext& context) {
    cache.clearWork();
    cache.pushSeed(nfa_state);
    const uint64_t flags = closeLazyStateSet(cache, context);
    return addLazyState(cache, flags).value().first;
}

TEST(LazyDfaCache, MatchFlagsCarryPatternNumbers) {
    // 66 Match states: the byte 'z' reaches pattern 65, which is bit 1.
    NfaProgram program;
    for (int k = 0; k < 66; ++k) program.states.push_back(nfaMatch());
    ByteSet z, y;
    z.insert('z');
    y.insert('y');
    // States are addressed by their index. The Match states take 0 to 65, so this one is 66, the
    // next 67 and the split 68. Changing the loop count above shifts these numbers and the targets
    // written here.
    program.states.push_back(nfaByteClass(z, 65));
    program.states.push_back(nfaByteClass(y, 2));
    program.states.push_back(nfaSplit(66, 67));
    program.start = 68;
    const ByteClassMap classes = buildByteClasses(program.states, false);
    // The two booleans ask for an anchored cache and for no word look. Anchoring keeps the start
    // state from being seeded again after a byte.
    LazyDfaCache cache = initLazyDfaCache(heap(), program.states, program.start, true, false, classes).value();
    const uint32_t start = internClosure(cache, program.start, {.at_start = true});
    const uint32_t after_z = computeLazyTransition(cache, start, classes.class_of['z'], FollowKind::Other).value();
    const uint32_t after_y = computeLazyTransition(cache, start, classes.class_of['y'], FollowKind::Other).value();
    // The flags are one 64-bit word, so pattern 65 lands on bit 65 - 64 = 1, while pattern 2 below
    // keeps bit 2.
    EXPECT_EQ(cache.state_flags[after_z], uint64_t{1} << 1);
    EXPECT_EQ(cache.state_flags[after_y], uint64_t{1} << 2);
    EXPECT_TRUE(cache.is_match[after_z]);

    // One Match state always uses bit 0 and keeps no per-state flags.
    const NfaProgram single = sketchNfa("ab");
    const ByteClassMap single_classes = buildByteClasses(single.states, false);
    LazyDfaCache one = initLazyDfaCache(heap(), single.states, single.start, false, false, single_classes).value();
    EXPECT_TRUE(one.pattern_of_state.empty());
    const uint32_t s0 = internClosure(one, single.start, {.at_start = true});
    const uint32_t s1 = computeLazyTransition(one, s0, single_classes.class_of['a'], FollowKind::Other).value();
    // The 'b' is the last byte here, so the step is asked for with the line end as what follows.
    const uint32_t s2 = computeLazyTransition(one, s1, single_classes.class_of['b'], FollowKind::End).value();
    // With pattern_of_state empty, flagsOf still has to report bit 0 for a matching state.
    EXPECT_EQ(one.flagsOf(s2), 1u);
}

TEST(LazyDfaCache, InternsSetsWithTheirFlags) {
    const NfaProgram program = sketchNfa("ab");
    const ByteClassMap classes = buildByteClasses(program.states, false);
    LazyDfaCache cache = initLazyDfaCache(heap(), program.states, program.start, false, false, classes).value();
    cache.clearWork();
    cache.pushSeed(program.start);
    // The returned flags are ignored because the test supplies its own flags, 0 and 1, to intern
    // the same NFA set under two identities.
    closeLazyStateSet(cache, {});
    const auto plain = addLazyState(cache, 0).value();
    const auto flagged = addLazyState(cache, 1).value();
    // The work set is not refilled between the three calls, so this repeats the first set with the
    // same flags. It must give back the first state's number with false for "newly added".
    const auto again = addLazyState(cache, 0).value();
    EXPECT_TRUE(plain.second);
    EXPECT_TRUE(flagged.second);
    EXPECT_NE(plain.first, flagged.first);
    EXPECT_EQ(again, std::pair(plain.first, false));
    EXPECT_EQ(cache.dead_state, kNoDeadState);
    // Two states were added, so the tables hold two rows of one cell per byte class; the repeated
    // third call adds no row.
    EXPECT_EQ(cache.next_table.size(), 2u * classes.count);
    EXPECT_EQ(cache.end_table.size(), 2u * classes.count);
    EXPECT_TRUE(cache.word_table.empty());
}

TEST(LazyDfaCache, AnchoredProgramsHaveNoRestartsAndReachTheDeadState) {
    const NfaProgram program = sketchNfa("ab");
    const ByteClassMap classes = buildByteClasses(program.states, false);
    LazyDfaCache cache = initLazyDfaCache(heap(), program.states, program.start, true, false, classes).value();
    EXPECT_TRUE(cache.restart_sets.empty());
    const uint32_t start = internClosure(cache, program.start, {.at_start = true});
    // No thread of 'ab' survives an 'x', and an anchored cache has no restart set to add, so the
    // resulting NFA set is empty. That empty set is the dead state.
    const uint32_t dead = computeLazyTransition(cache, start, classes.class_of['x'], FollowKind::Other).value();
    EXPECT_EQ(cache.dead_state, dead);
    // Without restarts the dead state never comes back to life.
    EXPECT_EQ(computeLazyTransition(cache, dead, classes.class_of['a'], FollowKind::Other).value(), dead);
    // The computed transition is also stored, in the row of the source state and the column of the
    // byte class. The widening to 64 bits comes before the multiplication so the index cannot wrap
    // at 32 bits.
    EXPECT_EQ(cache.next_table[uint64_t{start} * classes.count + classes.class_of['x']], dead);
}

TEST(LazyDfaCache, WordLookSeesTheLineEndAsNonWord) {
    const NfaProgram program = sketchNfa("a\\>");
    const ByteClassMap classes = buildByteClasses(program.states, true);
    LazyDfaCache cache = initLazyDfaCache(heap(), program.states, program.start, false, true, classes).value();
    // The context describes the position before the first byte: the line starts here and the byte
    // to come, 'a', is a word byte.
    const uint32_t start = internClosure(cache, program.start, {.at_start = true, .word_after = true});
    const uint16_t a = classes.class_of['a'];
    // The assertion after 'a' depends on what follows it, so one state and one byte class give
    // different targets: a match before the line end or a non-word byte, none before a word byte.
    EXPECT_TRUE(cache.is_match[computeLazyTransition(cache, start, a, FollowKind::End).value()]);
    EXPECT_TRUE(cache.is_match[computeLazyTransition(cache, start, a, FollowKind::Other).value()]);
    EXPECT_FALSE(cache.is_match[computeLazyTransition(cache, start, a, FollowKind::Word).value()]);
    // Transitions with a word byte following need a table of their own, the same size as
    // next_table. Without word look it stays empty, as the interning test checks.
    EXPECT_EQ(cache.word_table.size(), cache.next_table.size());
    EXPECT_GT(cache.work, 0u);
}

TEST(LazyDfaCache, OutOfMemoryLeavesNothingBehind) {
    const NfaProgram program = sketchNfa("[a-z]+_[0-9]{2,}[a-z]");
    const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, false);
    // Moves the failing allocation from call to call, so that failure can strike during creation,
    // during matching, or not at all once the number exceeds the calls made.
    for (uint64_t fail_at = 0; fail_at < 40; ++fail_at) {
        test::FaultyMemory memory;
        memory.fail_call = fail_at;
        {
            auto search = createLazySearch(&memory, lazy, 1 << 20, kLazySearchResets);
            if (!search) {
                EXPECT_EQ(search.error(), Error::OutOfMemory);
                continue;
            }
            const MatchVerdict verdict = matchLineLazyDfa(*search, "abc_123x and more");
            // Running out of memory while matching is not reported as an error: the search gives
            // up and from then on answers undecided, even for a line that would match.
            if (!verdict.decided) {
                EXPECT_TRUE(search->gave_up);
                EXPECT_EQ(matchLineLazyDfa(*search, "abc_123x"), kUndecided);
            } else {
                EXPECT_EQ(verdict, kMatched);
            }
            // The cache is freed and the block around the search ends before the live bytes are
            // counted.
            freeLazyDfaCache(search->cache);
        }
        EXPECT_EQ(memory.live_bytes.load(), 0) << "failing call " << fail_at;
    }
}

TEST(SkipToByteSet, AgreesWithAPlainScan) {
    std::mt19937_64 rng(104);
    for (int round = 0; round < 400; ++round) {
        ByteSet bits;
        const int kind = round % 4;
        // Four shapes of set take turns: a single byte, three random bytes plus the range p to t,
        // up to twenty scattered bytes, and the empty set. Random bytes may repeat, so a set can
        // be smaller than its count.
        const int members = kind == 0 ? 1 : kind == 1 ? 3 : kind == 2 ? 20 : 0;
        for (int k = 0; k < members; ++k) bits.insert(static_cast<uint8_t>(rng()));
        if (kind == 1) bits.insertRange('p', 't');
        const ByteSetPlan set = makeByteSetPlan(bits);
        // The length 14 is passed explicitly because the text begins with a zero byte, which would
        // otherwise end it at once: 3 special bytes plus the 11 letters p to z.
        const ExactBuffer data(test::randomText(rng, rng() % 200, std::string_view("\x00\x7F\xFFpqrstuvwxyz", 14)));
        const std::string_view view = data.view();
        // The start runs up to one past the end of the text, where the plain scan finds nothing
        // and the skip must agree without reading there. The random stride of 1 to 7 varies the
        // offset.
        for (uint64_t from = 0; from <= view.size() + 1; from += 1 + rng() % 7) {
            Position expected;
            for (uint64_t i = from; i < view.size(); ++i) {
                if (bits.contains(static_cast<uint8_t>(view[i]))) {
                    expected = i;
                    break;
                }
            }
            EXPECT_EQ(skipToByteSet(set, view, from), expected) << "round " << round << " from " << from;
        }
    }
}

TEST(LineLazyDfa, EndAnchoredPatternMatchesBeforeANewline) {
    // 'xa$' by hand: the 'a' leaves the DFA in its start state, but the line
    // ends right after it, so its end step matches.
    NfaProgram program;
    ByteSet a, x;
    a.insert('a');
    x.insert('x');
    // Built from the end backwards: state 3 takes 'x' to 2, state 2 takes 'a' to 1, and the end
    // assertion in 1 leads to the match in 0.
    program.states = {nfaMatch(), nfaAssert(NfaKind::AssertEnd, 0), nfaByteClass(a, 1), nfaByteClass(x, 2)};
    program.start = 3;
    for (bool skip : {false, true}) {
        const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, skip);
        LazySearch search = makeSearch(lazy);
        EXPECT_EQ(matchLinesLazyDfa(search, "xa\nb"), kMatched) << skip;
        EXPECT_EQ(matchLinesLazyDfa(search, "b\nxa"), kMatched) << skip;
        // Here 'a' is followed by 'b' rather than by a newline, so the end assertion fails, and
        // the second line has no 'x'.
        EXPECT_EQ(matchLinesLazyDfa(search, "xab\nb"), kNotMatched) << skip;
        EXPECT_EQ(matchLineLazyDfa(search, "xa"), kMatched) << skip;
        EXPECT_EQ(matchLineLazyDfa(search, "xax"), kNotMatched) << skip;
    }
}

TEST(LineLazyDfa, SkipsLongStretchesInTheStartState) {
    const char* const patterns[] = {"xa$", "[a-z]+_[0-9]{2,}[a-z]", "ab|^b", "x(a|b){3}", "a.$"};
    std::mt19937_64 rng(4107);
    for (const char* pattern : patterns) {
        const NfaProgram program = sketchNfa(pattern);
        const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, true);
        LazySearch search = makeSearch(lazy);
        for (int round = 0; round < 300; ++round) {
            // Mostly bytes that leave the start state alone, in long runs.
            const ExactBuffer buffer(test::randomSample(rng, ".............-----------xab_12\n", 400));
            // Compares the whole buffer, newlines included, with the reference; the assertion
            // below then reuses its first line for the single-line matcher.
            ASSERT_EQ(matchLinesLazyDfa(search, buffer.view()),
                      decided(referenceAnyLineMatches(program, buffer.view())))
                << pattern << " over '" << buffer.view() << "'";
            // Without a newline find returns npos and substr then takes the whole buffer. A
            // leading newline gives an empty line.
            const std::string_view line = buffer.view().substr(0, buffer.view().find('\n'));
            ASSERT_EQ(matchLineLazyDfa(search, line), decided(referenceMatches(program, line)))
                << pattern << " over '" << line << "'";
        }
    }
}

TEST(LineLazyDfa, EmptyLinesAndMatchingStartStates) {
    const NfaProgram empty_program = sketchNfa("^$");
    const LazyDfaProgram empty_line = makeLazyDfaProgram(empty_program, true, false);
    LazySearch search = makeSearch(empty_line);
    EXPECT_EQ(matchLineLazyDfa(search, ""), kMatched);
    EXPECT_EQ(matchLineLazyDfa(search, "a"), kNotMatched);
    EXPECT_EQ(matchLinesLazyDfa(search, "a\n\nb"), kMatched);
    // The last newline ends the line 'b' and does not open an empty third line. In the same way an
    // empty buffer holds no line at all, although the empty string passed as a single line matches
    // above.
    EXPECT_EQ(matchLinesLazyDfa(search, "a\nb\n"), kNotMatched);
    EXPECT_EQ(matchLinesLazyDfa(search, ""), kNotMatched);

    const NfaProgram star = sketchNfa("a*");
    const LazyDfaProgram anything = makeLazyDfaProgram(star, false, true);
    LazySearch always = makeSearch(anything);
    // Since 'a*' accepts the empty string, the start state already matches, which is why 'zzz' and
    // a lone empty line match without any 'a'.
    EXPECT_TRUE(always.cache.is_match[always.start_state]);
    EXPECT_EQ(matchLineLazyDfa(always, "zzz"), kMatched);
    EXPECT_EQ(matchLinesLazyDfa(always, "\n"), kMatched);
}

TEST(LineLazyDfa, HighBytesLeaveUnicodeWordProgramsUndecided) {
    const NfaProgram program = sketchNfa("\\bab");
    const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, false, true);
    ASSERT_TRUE(lazy.word_look);
    LazySearch search = makeSearch(lazy);
    // The text would match, but a high byte comes before the 'ab'. Whether that byte belongs to a
    // word character cannot be told bytewise, so the search declines to answer.
    EXPECT_EQ(matchLineLazyDfaWord(search, "\xC3\xA9 ab"), kUndecided);
    EXPECT_EQ(matchLineLazyDfaWord(search, "x \xC3\xA9 ab"), kUndecided);
    // A match found before the first high byte is sound and stands.
    EXPECT_EQ(matchLineLazyDfaWord(search, "ab \xC3\xA9"), kMatched);
    EXPECT_EQ(matchLineLazyDfaWord(search, "x ab"), kMatched);
    EXPECT_EQ(matchLineLazyDfaWord(search, "xab"), kNotMatched);
    // Without the flag high bytes are plain non-word bytes.
    const LazyDfaProgram bytes = makeLazyDfaProgram(program, false, false, false);
    LazySearch byte_search = makeSearch(bytes);
    // The bytes C3 A9 encode a letter, so under Unicode rules no boundary would stand before 'ab';
    // as plain non-word bytes they leave one. The literal is split because the hex escape would
    // otherwise swallow the 'a' and 'b'.
    EXPECT_EQ(matchLineLazyDfaWord(byte_search, "\xC3\xA9" "ab"), kMatched);
}

TEST(LineLazyDfa, TinyBudgetAnswersUndecidedThenGivesUp) {
    const NfaProgram program = sketchNfa("a[bc]d");
    const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, false);
    LazySearch search = makeSearch(lazy, 1);  // the budget is the cache right after creation
    EXPECT_EQ(matchLineLazyDfa(search, "abd"), kUndecided);
    EXPECT_FALSE(search.gave_up);
    // The first overflow costs only this line's answer. The second one, on the same line below,
    // makes the search give up for good.
    EXPECT_EQ(search.times_full, 1);
    EXPECT_EQ(matchLineLazyDfa(search, "abd"), kUndecided);
    EXPECT_TRUE(search.gave_up);
    EXPECT_EQ(matchLinesLazyDfa(search, "x"), kUndecided);
    // The empty line needs no state, but a given-up search answers nothing.
    EXPECT_EQ(matchLineLazyDfa(search, ""), kUndecided);
}

TEST(LineLazyDfa, FullCacheIsRebuiltTwiceThenGivesUp) {
    // Many DFA states: the 7th byte from the end decides.
    const NfaProgram program = sketchNfa("a[ab]{6}$");
    const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, false);
    LazySearch search = makeSearch(lazy, 1);
    // The budget is set after creation, relative to what the fresh cache already takes, so the
    // room for new states is 4000 bytes whatever the tables' initial size.
    search.budget = lazyCacheMemory(search.cache) + 4000;
    std::mt19937_64 rng(105);
    uint8_t resets_seen = 0;
    int undecided = 0;
    for (int line = 0; line < 4000 && !search.gave_up; ++line) {
        // Mostly one familiar line (cheap lookups), now and then a new one.
        const std::string text = line % 50 == 49 ? test::randomText(rng, 30, "ab") : std::string("bbbbbbbbbbbb");
        const MatchVerdict verdict = matchLineLazyDfa(search, text);
        if (verdict.decided) {
            EXPECT_EQ(verdict, decided(referenceMatches(program, text))) << text;
        } else {
            ++undecided;
        }
        // Checked after each line, so a third rebuild would show up even if the search gave up
        // later.
        EXPECT_LE(search.resets_done, 2);
        resets_seen = std::max(resets_seen, search.resets_done);
    }
    EXPECT_EQ(resets_seen, 2);
    EXPECT_TRUE(search.gave_up);
    EXPECT_GT(undecided, 0);
}

// Totals gathered across many calls, so a test can show that both kinds of answer really occurred
// and that the comparison was not empty.
struct DifferentialCounts {
    int decided = 0;
    int undecided = 0;
};

// Runs lines and buffers of the alphabet through the lazy DFA and the
// reference; an undecided answer is the only allowed difference.
void checkAgainstReference(const NfaProgram& program, const LazyDfaProgram& lazy, LazySearch& search,
                           std::mt19937_64& rng, std::string_view alphabet, bool unicode_reference,
                           DifferentialCounts& counts, const std::string& label) {
    // The reference must follow the same rules as the program under test: the same anchoring, and
    // the same reading of high bytes in word checks, which the caller chooses.
    const test::ReferenceContext context{.unicode_word = unicode_reference, .anchored = lazy.anchored};
    for (int k = 0; k < 6; ++k) {
        const std::string line = test::randomSample(rng, alphabet, 14);
        // The single-line matchers expect text without a newline, so such samples are dropped and
        // fewer than six lines may be compared.
        if (line.find('\n') != std::string::npos) continue;
        const MatchVerdict verdict = matchLine(search, line);
        if (!verdict.decided) {
            ++counts.undecided;
            continue;
        }
        ++counts.decided;
        ASSERT_EQ(verdict, decided(referenceMatches(program, line, context))) << label << " line '" << line << "'";
    }
    // The multi-line comparison below runs only for programs without word look.
    if (lazy.word_look) return;
    for (int k = 0; k < 3; ++k) {
        const std::string buffer = test::randomSample(rng, alphabet, 30);
        const MatchVerdict verdict = matchLinesLazyDfa(search, buffer);
        if (!verdict.decided) {
            ++counts.undecided;
            continue;
        }
        ++counts.decided;
        ASSERT_EQ(verdict, decided(referenceAnyLineMatches(program, buffer, context)))
            << label << " buffer '" << buffer << "'";
    }
}

TEST(LineLazyDfa, AgreesWithTheReferenceOnRandomPrograms) {
    std::mt19937_64 rng(4105);
    const std::string_view alphabet = "ab_ \n";
    DifferentialCounts roomy, tiny;
    // Each round draws a new program of 2 to 15 states with one or two Match states, anchored
    // about one time in four. Both searches are new too, so giving up in one round does not
    // silence the next.
    for (int round = 0; round < 1500; ++round) {
        const NfaProgram program = test::randomNfa(
            rng, {.states = static_cast<uint32_t>(2 + rng() % 14), .match_states = 1 + static_cast<uint32_t>(rng() % 2)});
        const bool anchored = rng() % 4 == 0;
        const bool skip = rng() % 2 == 0;
        const LazyDfaProgram lazy = makeLazyDfaProgram(program, anchored, skip);
        const std::string label = "round " + std::to_string(round);
        LazySearch search = makeSearch(lazy);
        checkAgainstReference(program, lazy, search, rng, alphabet, false, roomy, label);
        LazySearch squeezed = makeSearch(lazy, 1);
        // Adds 0 to 2999 bytes to the smallest possible budget, so that some searches overflow
        // early and others decide some lines first.
        squeezed.budget += rng() % 3000;
        checkAgainstReference(program, lazy, squeezed, rng, alphabet, false, tiny, label + " tiny");
    }
    // The default budget must suffice for these small programs. The tiny one has to show both
    // outcomes, or the rebuild and give-up paths would go untested.
    EXPECT_EQ(roomy.undecided, 0);
    EXPECT_GT(tiny.undecided, 0);
    EXPECT_GT(tiny.decided, 0);
}

TEST(LineLazyDfa, AgreesWithTheReferenceOnSketches) {
    const char* const patterns[] = {
        "xa$",  "^ab",  "a$|^b", "[a-z]+_[0-9]{2,}[a-z]", "\\bab\\b", "a\\>", "\\Bb", "\\<a+",  "(ab|ba)*$",
        "^$",   "b?$",  "^a*$",  "x(a|b){3}",             "\\ha",     "a\\H", "\\b",  "_\\b1", "(a|_1)+\\>",
    };
    std::mt19937_64 rng(4106);
    const std::string_view alphabet = "abx_1 \n\xC3\xA9";
    for (const char* pattern : patterns) {
        const NfaProgram program = sketchNfa(pattern);
        for (bool skip : {false, true}) {
            // The same flag also selects Unicode words in the reference. When it is off, both
            // sides treat high bytes as non-word bytes; when it is on, the lazy DFA may decline
            // where the reference applies Unicode rules.
            for (bool high_gives_up : {false, true}) {
                const LazyDfaProgram lazy = makeLazyDfaProgram(program, false, skip, high_gives_up);
                DifferentialCounts counts;
                LazySearch search = makeSearch(lazy);
                // This search lives through all 60 rounds, so once it gives up its remaining lines
                // count as undecided. It shares its counts with the roomy search, and the final
                // check asks only that something was decided.
                LazySearch squeezed = makeSearch(lazy, 1);
                squeezed.budget += 2000;
                for (int round = 0; round < 60; ++round) {
                    checkAgainstReference(program, lazy, search, rng, alphabet, high_gives_up, counts, pattern);
                    checkAgainstReference(program, lazy, squeezed, rng, alphabet, high_gives_up, counts,
                                          std::string(pattern) + " tiny");
                }
                EXPECT_GT(counts.decided, 0) << pattern;
            }
        }
    }
}

}  // namespace
}  // namespace prask
