// NFA programs for tests and benchmarks, made without the pattern compiler: a
// small pattern notation compiled the way the engine compiles (state 0 is the
// Match state, children before their parents), seeded random programs, and
// the lazy DFA program of an NFA with its byte classes and start skip set.
//
// The notation: literal bytes; '.' (any byte but '\n'); classes [a-z_] and
// [^...]; \d \w \s and their negations; \xHH; '\' before any other byte takes
// it literally; ( ) groups; | alternation; * + ? {m} {m,} {m,n}, each with a
// lazy '?'; ^ $ (line anchors); \A \z (text anchors); \b \B \< \> and \h \H
// (the start-half and end-half word looks, masks 3 and 5).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "pattern/forms/byte_classes.h"
#include "pattern/forms/lazy_dfa_program.h"
#include "pattern/forms/nfa.h"

namespace prask::test {

// Aborts the test program on a malformed sketch (tests write them by hand).
NfaProgram sketchNfa(std::string_view pattern);

// Several sketches as one pattern set: one Match state per pattern, pattern k
// being the k-th Match state in state order.
NfaProgram sketchNfaSet(std::initializer_list<std::string_view> patterns);

struct RandomNfaShape {
    uint32_t states = 12;
    bool line_looks = true;  // AssertStart / AssertEnd
    bool word_looks = true;
    bool text_looks = false;  // AssertTextStart / AssertTextEnd (not for lazy DFAs)
    uint32_t match_states = 1;
    std::string_view alphabet = "ab_ \n";  // the bytes byte classes draw from
};

// A random program: any state may lead anywhere, epsilon cycles included.
NfaProgram randomNfa(std::mt19937_64& rng, const RandomNfaShape& shape);

// A random text of length 0 to max_length over the alphabet.
std::string randomSample(std::mt19937_64& rng, std::string_view alphabet, uint32_t max_length);

// The lazy DFA program of an NFA (which must outlive it): word_look when the
// program has word looks, classes split by word bytes then, and with_skip_set
// the exact set of bytes that move the start state.
LazyDfaProgram makeLazyDfaProgram(const NfaProgram& nfa, bool anchored, bool with_skip_set,
                                  bool high_byte_gives_up = false);

// The bytes any attempt can consume first, every look passing.
ByteSet firstBytes(const NfaProgram& nfa);

}  // namespace prask::test
