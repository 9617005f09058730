#include "common/utf8.h"

#include "common/bytes.h"

namespace prask {

namespace {

constexpr bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The sequence length a lead byte announces, 0 for a continuation byte or 0xF8-0xFF.
constexpr uint8_t leadLength(uint8_t b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position) {
    if (position >= text.size()) return std::nullopt;
    const uint8_t lead = byteAt(text, position);
    const uint8_t length = leadLength(lead);
    if (length == 0 || text.size() - position < length) return std::nullopt;
    if (length == 1) return DecodedChar{lead, 1};
    uint32_t code_point = lead & (0x7F >> length);
    for (uint8_t i = 1; i < length; ++i) {
        const uint8_t b = byteAt(text, position + i);
        if (!isContinuation(b)) return std::nullopt;
        code_point = (code_point << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return std::nullopt;
    }
    return DecodedChar{code_point, length};
}

std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position) {
    if (position == 0 || position > text.size()) return std::nullopt;
    uint64_t start = position - 1;
    for (int stepped = 0; stepped < 3 && start > 0 && isContinuation(byteAt(text, start)); ++stepped) --start;
    const std::optional<DecodedChar> decoded = decodeCharAt(text, start);
    if (!decoded || start + decoded->length != position) return std::nullopt;
    return decoded;
}

}  // namespace prask
