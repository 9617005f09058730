/*
 * Tests for a word character at the start of a text or just before a position, deciding ASCII by
 * its byte alone and decoding UTF-8 only from 0x80 up.
 */
#include "impact/lexer/word_chars.h"

#include "common/bytes.h"
#include "common/utf8.h"
#include "search/char_context.h"

namespace prask {

uint8_t identifierCharLength(std::string_view text) {
    if (text.empty()) return 0;
    uint8_t lead = byteAt(text, 0);
    if (lead < 0x80) return isWordByte(lead) ? 1 : 0;
    std::optional<DecodedChar> decoded = decodeCharAt(text, 0);
    return decoded && isWordCharacter(decoded->code_point) ? decoded->length : 0;
}

bool isWordCharBefore(std::string_view text, uint64_t position) {
    if (position == 0) return false;
    // `position` may equal text.size() but not exceed it, since the byte before it is read.
    uint8_t before = byteAt(text, position - 1);
    if (before < 0x80) return isWordByte(before);
    std::optional<DecodedChar> decoded = decodeCharBefore(text, position);
    return decoded && isWordCharacter(decoded->code_point);
}

}  // namespace prask
