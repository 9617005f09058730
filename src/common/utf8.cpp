/*
 * Decodes the single character that starts at, or ends just before, a byte position, and gives
 * nothing where there is none. utf8SequenceLength does the checking, so decodeCharAt just gathers
 * bits; decodeCharBefore steps back to a possible start and lets decodeCharAt judge it.
 */
#include "common/utf8.h"

#include "common/bytes.h"

namespace prask {

namespace {

constexpr bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position) {
    if (position >= text.size()) return std::nullopt;
    const uint8_t lead = byteAt(text, position);
    const uint8_t length = utf8SequenceLength(text, position);
    if (length == 0) return std::nullopt;
    if (length == 1) return DecodedChar{lead, 1};
    // Clears the length marker of the lead byte: for length 3 the mask is 0x7F >> 3 = 0x0F, its
    // four value bits.
    uint32_t code_point = lead & (0x7F >> length);
    for (uint8_t i = 1; i < length; ++i) code_point = (code_point << 6) | (byteAt(text, position + i) & 0x3F);
    return DecodedChar{code_point, length};
}

std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position) {
    if (position == 0 || position > text.size()) return std::nullopt;
    uint64_t start = position - 1;
    for (int stepped = 0; stepped < 3 && start > 0 && isContinuation(byteAt(text, start)); ++stepped) --start;
    const std::optional<DecodedChar> decoded = decodeCharAt(text, start);
    // The character must end exactly at position: for "a" and a stray 0x80, stepping back from 2
    // finds "a", which ends at 1.
    if (!decoded || start + decoded->length != position) return std::nullopt;
    return decoded;
}

}  // namespace prask
