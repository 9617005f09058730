// Word characters of the lexical tools: ASCII letters, digits and '_', and
// beyond ASCII the Unicode word characters of a valid UTF-8 sequence. A
// truncated or invalid sequence is never a word character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

struct DecodedChar {
    uint32_t code_point;
    uint8_t length;
};

// The UTF-8 character that starts at `position` (standard rules: no overlong
// forms, no surrogates, nothing above U+10FFFF); none when the sequence is
// invalid or runs past the end.
std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position);

// The UTF-8 character that ends exactly at `position` (>= 1): step back over
// at most three continuation bytes to the lead byte, then decode forward.
std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position);

// The byte length of the word character at the start of `text`, 0 when there is none.
uint8_t identifierCharLength(std::string_view text);

inline bool startsWithWordChar(std::string_view text) { return identifierCharLength(text) != 0; }

// Whether the character that ends at `position` is a word character (false at 0).
bool isWordCharBefore(std::string_view text, uint64_t position);

}  // namespace prask
