/*
 * Decodes Shift_JIS bytes to UTF-8 in one forward pass, holding at most one pending lead byte
 * between steps. Bytes that form no mapped character become U+FFFD, so decoding goes on after bad
 * input.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/legacy_decoders.h"

namespace prask::grep {

std::string decodeShiftJis(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    uint8_t lead = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (lead != 0) {
            const uint8_t first = lead;
            lead = 0;
            if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC)) {
                const uint32_t offset = byte < 0x7F ? 0x40 : 0x41;
                const uint32_t leadOffset = first < 0xA0 ? 0x81 : 0xC1;
                // Each lead byte spans 188 trail positions, and the offsets close the gaps at 0x7F
                // and between the two lead ranges. For 0x82 0xA0 this is (0x82 - 0x81) * 188 +
                // 0xA0 - 0x41 = 283.
                const uint32_t pointer = (first - leadOffset) * 188 + byte - offset;
                // The user-defined area of the index maps onto the private use area.
                if (pointer >= 8836 && pointer <= 10715) {
                    appendCodePointUtf8(out, 0xE000 - 8836 + pointer);
                    continue;
                }
                const uint16_t codePoint = kIndexJis0208[pointer];
                if (codePoint != 0) {
                    appendCodePointUtf8(out, codePoint);
                    continue;
                }
            }
            // An ASCII byte after a bad lead is read again on its own, so a newline there still
            // ends its line. The lead is already cleared, so the loop cannot stall.
            if (byte < 0x80) --i;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (byte == 0x80) {
            appendCodePointUtf8(out, 0x80);
        } else if (byte >= 0xA1 && byte <= 0xDF) {
            appendCodePointUtf8(out, 0xFF61 - 0xA1 + byte);
        } else if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
            lead = byte;
        } else {
            appendCodePointUtf8(out, 0xFFFD);
        }
    }
    // Input that ends right after a lead byte still shows one replacement character.
    if (lead != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
