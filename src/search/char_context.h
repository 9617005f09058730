// What the word looks of a pattern read around a position: whether the
// characters before and after it are word characters, and whether they are
// valid UTF-8 at all. In byte mode a character is one byte and a word byte is
// an ASCII letter, digit or '_'; in Unicode mode characters are decoded as
// UTF-8 and the Unicode word table decides beyond ASCII. The edges of the
// text count as non-word characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

struct CharContext {
    bool word_before = false;
    bool word_after = false;
    bool before_valid = true;  // no character before, or it decodes
    bool after_valid = true;   // no character after, or it decodes
};

struct DecodedChar {
    uint32_t code_point = 0;
    uint8_t length = 0;
};

// The UTF-8 character that ends exactly at `position` (at least 1): nothing
// when the bytes before it are no well-formed character (a stray continuation
// byte, a truncated or overlong sequence, a surrogate, or beyond U+10FFFF).
std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position);

// The UTF-8 character that starts at `position` (below the text's length).
std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position);

// ASCII letters, digits and '_', and beyond ASCII the Unicode word table.
bool isWordCharacter(uint32_t code_point);

CharContext lookBehindContext(bool unicode, std::string_view text, uint64_t position);

}  // namespace prask
