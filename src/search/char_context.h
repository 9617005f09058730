// What the word looks of a pattern read around a position: whether the
// characters before and after it are word characters, and whether they are
// valid UTF-8 at all. In byte mode a character is one byte and a word byte is
// an ASCII letter, digit or '_'; in Unicode mode characters are decoded as
// UTF-8 and the Unicode word table decides beyond ASCII. The edges of the
// text count as non-word characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

struct CharContext {
    bool word_before = false;
    bool word_after = false;
    bool before_valid = true;  // no character before, or it decodes
    bool after_valid = true;   // no character after, or it decodes
};

// ASCII letters, digits and '_', and beyond ASCII the Unicode word table.
bool isWordCharacter(uint32_t code_point);

// Before the position: the character that ends exactly there (stepping back
// over at most three continuation bytes to its lead byte); after it: the
// character its lead byte announces. Standard UTF-8 rules: no overlong forms,
// no surrogates, nothing above U+10FFFF, no sequence cut off by the text's end.
CharContext lookBehindContext(bool unicode, std::string_view text, uint64_t position);

}  // namespace prask
