// Word characters of the lexical tools: ASCII letters, digits and '_', and
// beyond ASCII the Unicode word characters of a valid UTF-8 sequence. A
// truncated or invalid sequence is never a word character.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

// The byte length of the word character at the start of `text`, 0 when there is none.
uint8_t identifierCharLength(std::string_view text);

inline bool startsWithWordChar(std::string_view text) { return identifierCharLength(text) != 0; }

// Whether the character that ends at `position` is a word character (false at 0).
bool isWordCharBefore(std::string_view text, uint64_t position);

}  // namespace prask
