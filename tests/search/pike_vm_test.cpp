// The NFA simulation against the reference simulator on generated programs
// of every state kind, in every mode, over texts with UTF-8 and invalid bytes.
#include "search/pike_vm.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/char_context.h"
#include "search/exact_buffer.h"
#include "support/nfa_sketch.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::ReferenceContext;
using test::referenceMatches;
using test::sketchNfa;

NfaMatchProgram runProgram(const NfaProgram& nfa) {
    NfaMatchProgram program;
    program.nfa = nfa.states;
    program.start_nfa = nfa.start;
    program.restart_everywhere = true;
    return program;
}

ReferenceContext referenceContextOf(const NfaMatchProgram& program) {
    return {.multi_line = program.multi_line,
            .final_newline_ends_text = program.final_newline_ends_text,
            .unicode_word = program.unicode_word,
            .anchored = program.no_restart};
}

// The bytes any attempt can consume first, with every look passing; nothing
// when the program can match without consuming a byte.
std::optional<ByteSet> firstBytes(const NfaProgram& nfa) {
    ByteSet bytes;
    std::vector<bool> seen(nfa.states.size());
    std::vector<uint32_t> pending{nfa.start};
    while (!pending.empty()) {
        const uint32_t s = pending.back();
        pending.pop_back();
        if (seen[s]) continue;
        seen[s] = true;
        const NfaState& state = nfa.states[s];
        switch (state.kind) {
            case NfaKind::Match: return std::nullopt;
            case NfaKind::ByteClass:
                for (int w = 0; w < 4; ++w) bytes.words[w] |= state.bytes.words[w];
                break;
            case NfaKind::Split:
                pending.push_back(state.next);
                pending.push_back(state.second);
                break;
            default: pending.push_back(state.next); break;
        }
    }
    return bytes;
}

TEST(PikeVm, AgreesWithTheReferenceOnRandomPrograms) {
    std::mt19937_64 rng(4106);
    const std::string_view alphabet[] = {"ab_ \n", "a_ \n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xBF"};
    NfaScratch scratch;
    int matched = 0;
    for (int round = 0; round < 4000; ++round) {
        const NfaProgram nfa = test::randomNfa(rng, {.states = static_cast<uint32_t>(2 + rng() % 14),
                                                     .text_looks = true,
                                                     .match_states = 1 + static_cast<uint32_t>(rng() % 2),
                                                     .alphabet = alphabet[round % 2]});
        NfaMatchProgram program = runProgram(nfa);
        program.multi_line = rng() % 2;
        program.final_newline_ends_text = rng() % 2;
        program.unicode_word = rng() % 2;
        program.no_restart = rng() % 4 == 0;
        const auto first = firstBytes(nfa);
        if (first && rng() % 2) {
            program.restart_everywhere = false;
            program.restart_set = makeByteSetPlan(*first);
        }
        const ReferenceContext context = referenceContextOf(program);
        for (int k = 0; k < 4; ++k) {
            const test::ExactBuffer text(test::randomSample(rng, alphabet[round % 2], 12));
            const bool expected = referenceMatches(nfa, text.view(), context);
            matched += expected;
            ASSERT_EQ(matchLineNfa(program, scratch, text.view()), expected)
                << "round " << round << " text '" << text.view() << "'";
        }
    }
    EXPECT_GT(matched, 1000);
    EXPECT_LT(matched, 15000);
}

TEST(PikeVm, AgreesWithTheReferenceOnSketches) {
    const char* const patterns[] = {
        "\\bab\\b", "\\Ba",  "a\\>",  "\\<\xC3\xA9", "\\h\xC3\xA9", "x\\H", "^a|b$", "\\Aa", "a\\z",
        "^$",       "(a|\xC3\xA9)+\\b", "[^a]\\b",  "\\B\\xA9", "$\\n^", "a.*b",
    };
    std::mt19937_64 rng(41061);
    const std::string_view alphabet = "ax_ \n\xC3\xA9\xA9";
    NfaScratch scratch;
    for (const char* pattern : patterns) {
        const NfaProgram nfa = sketchNfa(pattern);
        for (int flags = 0; flags < 8; ++flags) {
            NfaMatchProgram program = runProgram(nfa);
            program.multi_line = flags & 1;
            program.final_newline_ends_text = flags & 2;
            program.unicode_word = flags & 4;
            for (int k = 0; k < 60; ++k) {
                const std::string text = test::randomSample(rng, alphabet, 10);
                ASSERT_EQ(matchLineNfa(program, scratch, text), referenceMatches(nfa, text, referenceContextOf(program)))
                    << pattern << " flags " << flags << " text '" << text << "'";
            }
        }
    }
}

TEST(PikeVm, FollowsAMillionStateEpsilonChain) {
    constexpr uint32_t kChain = 1'000'000;
    NfaProgram nfa;
    ByteSet a;
    a.insert('a');
    nfa.states.push_back(nfaMatch());
    nfa.states.push_back(nfaByteClass(a, 0));
    for (uint32_t s = 2; s < kChain; ++s) {
        nfa.states.push_back(s % 2 ? nfaSplit(s - 1, s - 1) : nfaWordLook(15, s - 1));
    }
    nfa.start = kChain - 1;
    NfaScratch scratch;
    const NfaMatchProgram program = runProgram(nfa);
    EXPECT_TRUE(matchLineNfa(program, scratch, "xxa"));
    EXPECT_FALSE(matchLineNfa(program, scratch, "xx"));
}

TEST(PikeVm, GenerationWrapClearsTheMarks) {
    std::mt19937_64 rng(4107);
    NfaScratch fresh;
    int wrapped = 0;
    for (int round = 0; round < 200; ++round) {
        const NfaProgram nfa = test::randomNfa(rng, {.states = 10});
        const NfaMatchProgram program = runProgram(nfa);
        const std::string text = test::randomSample(rng, "ab_ \n", 12);
        // Marks left by the generations that follow the wrap would hide
        // states from the new lists if they were not cleared.
        NfaScratch wrapping;
        wrapping.prepare(nfa.states.size());
        for (size_t s = 0; s < wrapping.marks.size(); ++s) wrapping.marks[s] = 1 + s % 3;
        wrapping.generation = UINT32_MAX - (round % 4);
        EXPECT_EQ(matchLineNfa(program, wrapping, text), matchLineNfa(program, fresh, text)) << round;
        wrapped += wrapping.generation < 100;
    }
    EXPECT_GT(wrapped, 50);
    NfaScratch scratch;
    scratch.prepare(4);
    scratch.marks = {7, 7, 7, 7};
    scratch.generation = UINT32_MAX;
    EXPECT_EQ(scratch.nextGeneration(), 1u);
    EXPECT_EQ(scratch.marks, (std::pmr::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(PikeVm, AMatchCutsLowerPriorityBranches) {
    // Split {Match, byte state}: the byte state is never added.
    NfaProgram nfa;
    ByteSet a;
    a.insert('a');
    nfa.states = {nfaMatch(), nfaByteClass(a, 0), nfaSplit(0, 1)};
    NfaScratch scratch;
    scratch.prepare(nfa.states.size());
    ThreadContext context;
    context.nfa = nfa.states;
    context.target = &scratch.current_list;
    context.marks = &scratch.marks;
    context.pending = &scratch.pending;
    context.generation = scratch.nextGeneration();
    EXPECT_TRUE(addNfaThread(context, 2));
    ASSERT_EQ(scratch.current_list.count, 1u);
    EXPECT_EQ(scratch.current_list.states[0], 0u);
    EXPECT_EQ(scratch.marks[1], 0u);
}

TEST(PikeVm, EmptyTextAndFinalNewline) {
    NfaScratch scratch;
    const NfaProgram anchors = sketchNfa("^\\A$\\z");
    EXPECT_TRUE(matchLineNfa(runProgram(anchors), scratch, ""));
    NfaMatchProgram no_restart = runProgram(anchors);
    no_restart.no_restart = true;
    EXPECT_TRUE(matchLineNfa(no_restart, scratch, ""));

    const NfaProgram empty_line = sketchNfa("^$");
    NfaMatchProgram lines = runProgram(empty_line);
    lines.multi_line = true;
    EXPECT_TRUE(matchLineNfa(lines, scratch, "a\n"));
    lines.final_newline_ends_text = true;
    EXPECT_FALSE(matchLineNfa(lines, scratch, "a\n"));
    EXPECT_TRUE(matchLineNfa(lines, scratch, "a\n\nb"));
}

TEST(CharContext, DecodesCharactersAroundAPosition) {
    // U+10400 (a letter, 4 bytes) decodes in full on either side.
    const CharContext deseret = lookBehindContext(true, "\xF0\x90\x90\x80", 4);
    EXPECT_TRUE(deseret.word_before);
    EXPECT_TRUE(deseret.before_valid);
    EXPECT_TRUE(lookBehindContext(true, "\xF0\x90\x90\x80", 0).word_after);
    struct Invalid {
        const char* text;
        uint64_t position;
    };
    const Invalid invalid_before[] = {
        {"a\x80", 2},               // stray continuation byte
        {"\xC0\xAF", 2},            // overlong
        {"\xED\xA0\x80", 3},        // surrogate
        {"\xF4\x90\x80\x80", 4},    // beyond U+10FFFF
        {"\xE2\x82", 2},            // cut off
        {"\x80\x80\x80\x80", 4},    // no lead byte within reach
        {"\xC3\xA9\xA9", 3},        // lead byte announces fewer bytes
    };
    for (const Invalid& c : invalid_before) {
        const CharContext context = lookBehindContext(true, c.text, c.position);
        EXPECT_FALSE(context.before_valid) << c.text;
        EXPECT_FALSE(context.word_before) << c.text;
    }
    EXPECT_FALSE(lookBehindContext(true, "\xE2\x82", 0).after_valid);
    EXPECT_FALSE(lookBehindContext(true, "\xF8\x80\x80\x80\x80", 0).after_valid);

    for (uint32_t word : {0xAAu, 0xB5u, 0x24B6u}) EXPECT_TRUE(isWordCharacter(word)) << word;
    EXPECT_FALSE(isWordCharacter(0xD7));

    // U+00AA then '-': word before in Unicode mode only.
    EXPECT_TRUE(lookBehindContext(true, "\xC2\xAA-", 2).word_before);
    EXPECT_FALSE(lookBehindContext(false, "\xC2\xAA-", 2).word_before);
    const CharContext invalid = lookBehindContext(true, "\xFFx", 1);
    EXPECT_FALSE(invalid.before_valid);
    EXPECT_FALSE(invalid.word_before);
    EXPECT_TRUE(invalid.word_after);

    // Between an invalid byte and a letter: \b still passes, \h (bit 0 set,
    // depends on the invalid side) fails.
    NfaScratch scratch;
    const NfaProgram boundary_nfa = sketchNfa("\\bx");
    NfaMatchProgram boundary = runProgram(boundary_nfa);
    boundary.unicode_word = true;
    EXPECT_TRUE(matchLineNfa(boundary, scratch, "\xFFx"));
    const NfaProgram half = sketchNfa("\\hx");
    NfaMatchProgram half_program = runProgram(half);
    half_program.unicode_word = true;
    EXPECT_FALSE(matchLineNfa(half_program, scratch, "\xFFx"));
    EXPECT_TRUE(matchLineNfa(half_program, scratch, " x"));
}

}  // namespace
}  // namespace prask
