#include "search/char_context.h"

#include <optional>

#include "common/bytes.h"
#include "pattern/unicode/unicode_word_table.h"

namespace prask {

namespace {

struct DecodedChar {
    uint32_t code_point = 0;
    uint8_t length = 0;
};

// The sequence length a lead byte announces; 0 for a continuation byte or a
// byte that never leads.
unsigned leadLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Decodes text[at, at + length) as one character of that length.
std::optional<DecodedChar> decodeSequence(std::string_view text, uint64_t at, unsigned length) {
    const auto byte = [&](uint64_t i) { return static_cast<uint8_t>(text[i]); };
    static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t cp = byte(at) & kLeadBits[length];
    for (unsigned k = 1; k < length; ++k) {
        const uint8_t b = byte(at + k);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
    return DecodedChar{cp, static_cast<uint8_t>(length)};
}

std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position) {
    if (position == 0 || position > text.size()) return std::nullopt;
    uint64_t lead = position - 1;
    for (unsigned stepped = 0; stepped < 3 && lead > 0 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80;
         ++stepped) {
        --lead;
    }
    const unsigned length = leadLength(static_cast<uint8_t>(text[lead]));
    if (length == 0 || lead + length != position) return std::nullopt;
    return decodeSequence(text, lead, length);
}

std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position) {
    if (position >= text.size()) return std::nullopt;
    const unsigned length = leadLength(static_cast<uint8_t>(text[position]));
    if (length == 0 || text.size() - position < length) return std::nullopt;
    return decodeSequence(text, position, length);
}

}  // namespace

bool isWordCharacter(uint32_t code_point) {
    return code_point < 0x80 ? isWordByte(static_cast<uint8_t>(code_point)) : isUnicodeWordChar(code_point);
}

CharContext lookBehindContext(bool unicode, std::string_view text, uint64_t position) {
    CharContext context;
    if (position > 0) {
        const uint8_t before = static_cast<uint8_t>(text[position - 1]);
        if (unicode && before >= 0x80) {
            const auto decoded = decodeCharBefore(text, position);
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
