// Word characters of the lexical tools: ASCII letters, digits and '_', and
// beyond ASCII the Unicode word characters of a valid UTF-8 sequence. A
// truncated or invalid sequence is never a word character.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace prask {

// The byte length of the word character at the start of `text`, 0 when there is none.
uint8_t identifierCharLength(std::string_view text);

inline bool startsWithWordChar(std::string_view text) { return identifierCharLength(text) != 0; }

// Whether the character that ends at `position` is a word character (false at 0).
bool isWordCharBefore(std::string_view text, uint64_t position);

// Whether `test` holds for one of the ASCII words (runs of letters, digits
// and '_') of `text`, tried in order.
template <class Test>
bool anyAsciiWord(std::string_view text, Test test) {
    for (size_t i = 0; i < text.size();) {
        if (!isWordByte(byteAt(text, i))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
        if (test(text.substr(i, end - i))) return true;
        i = end;
    }
    return false;
}

}  // namespace prask
