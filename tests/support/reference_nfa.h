// The reference simulator of NFA programs: the oracle every regex engine of
// the search runtime is checked against. Written to be obviously right, not
// fast: plain state sets, a fresh visited set for every position, and its own
// UTF-8 decoding for the word looks.
//
// Positions of a text of n bytes are 0..n. A match attempt starts the start
// state at a position; threads move over bytes and through epsilon edges, and
// look states pass according to the position and the characters around it:
//   - '^' / '$' (AssertStart / AssertEnd): the start / end of the text, and with
//     multi_line also after / before every '\n' (with final_newline_ends_text
//     a '\n' that is the last byte begins no empty line, and no attempt starts
//     after it);
//   - AssertTextStart / AssertTextEnd: position 0 / position n only;
//   - AssertWord: bit (2 * word_before + word_after) of the mask. Word
//     characters are ASCII letters, digits and '_' (single bytes), or with
//     unicode_word whole UTF-8 characters of the Unicode word table. The text's
//     edges count as non-word. A mask that also holds between two non-word
//     characters (bit 0) fails where it depends on a side that is not valid
//     UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pattern/forms/nfa.h"

namespace prask::test {

struct ReferenceContext {
    bool multi_line = false;
    bool final_newline_ends_text = false;  // read with multi_line only
    bool unicode_word = false;
    bool anchored = false;  // outside multi_line: one attempt, at position 0
};

// Bit k set when the pattern with number k (mod 64) matches somewhere in the
// text; a program with one Match state reports bit 0.
uint64_t referenceMatchedPatterns(const NfaProgram& program, std::string_view text,
                                  const ReferenceContext& context = {});

// Whether any match exists in the text.
bool referenceMatches(const NfaProgram& program, std::string_view text, const ReferenceContext& context = {});

// Whether any line of a buffer matches on its own (lines end at '\n' or at the
// end of the buffer; the '\n' belongs to no line, and a final '\n' begins no
// further line). Each line is a whole text here: multi_line is not read.
bool referenceAnyLineMatches(const NfaProgram& program, std::string_view buffer,
                             const ReferenceContext& context = {});

struct ReferenceSpan {
    uint64_t start = 0;
    uint64_t end = 0;
    friend constexpr bool operator==(const ReferenceSpan&, const ReferenceSpan&) = default;
};

// The leftmost-first match: the earliest start at which an attempt matches,
// and of that attempt the end that a backtracking search in priority order
// (a Split's first target before its second) reaches first. A state already
// visited at a position is not entered again within one attempt.
std::optional<ReferenceSpan> referenceFind(const NfaProgram& program, std::string_view text,
                                           const ReferenceContext& context = {});

// The character context around a position, as the word looks read it.
struct ReferenceCharContext {
    bool word_before = false;
    bool word_after = false;
    bool before_valid = true;
    bool after_valid = true;
};

ReferenceCharContext referenceCharContext(std::string_view text, uint64_t position, bool unicode_word);

}  // namespace prask::test
