/*
 * Classifies the characters on both sides of a position for word looks, decoding UTF-8 only where
 * unicode is set and the adjoining byte is 0x80 or above.
 */
#include "search/char_context.h"

#include "common/bytes.h"
#include "common/utf8.h"
#include "pattern/unicode/unicode_word_table.h"

namespace prask {

bool isWordCharacter(uint32_t code_point) {
    return code_point < 0x80 ? isWordByte(static_cast<uint8_t>(code_point)) : isUnicodeWordChar(code_point);
}

CharContext lookBehindContext(bool unicode, std::string_view text, uint64_t position) {
    CharContext context;
    if (position > 0) {
        const uint8_t before = static_cast<uint8_t>(text[position - 1]);
        if (unicode && before >= 0x80) {
            const auto decoded = decodeCharBefore(text, position);
            // A side that fails to decode reads as non-word and is marked invalid, so a caller can
            // tell it from a real non-word character; contextAt turns that into an undecided
            // search where it matters.
            context.before_valid = decoded.has_value();
            context.word_before = decoded && isWordCharacter(decoded->code_point);
        } else {
            context.word_before = isWordByte(before);
        }
    }
    if (position < text.size()) {
        const uint8_t after = static_cast<uint8_t>(text[position]);
        if (unicode && after >= 0x80) {
            const auto decoded = decodeCharAt(text, position);
            context.after_valid = decoded.has_value();
            context.word_after = decoded && isWordCharacter(decoded->code_point);
        } else {
            context.word_after = isWordByte(after);
        }
    }
    return context;
}

}  // namespace prask
