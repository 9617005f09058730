/*
 * Decodes Shift_JIS through decodeDoubleByte, with one rule for lone bytes and one that turns a
 * lead and trail into an index pointer.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/double_byte_decoder.h"

namespace prask::grep {

std::string decodeShiftJis(std::string_view bytes) {
    const auto single = [](uint8_t byte, std::string& out) {
        if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) return true;
        // 0xA1 to 0xDF shift onto the half-width katakana U+FF61 to U+FF9F, which leaves 0xA0 and
        // 0xFD to 0xFF as errors.
        if (byte < 0x80) out.push_back(static_cast<char>(byte));
        else if (byte == 0x80) appendCodePointUtf8(out, 0x80);
        else if (byte >= 0xA1 && byte <= 0xDF) appendCodePointUtf8(out, 0xFF61 - 0xA1 + byte);
        else appendCodePointUtf8(out, 0xFFFD);
        return false;
    };
    const auto pair = [](uint8_t first, uint8_t byte, std::string& out) {
        if (!((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC))) return false;
        const uint32_t offset = byte < 0x7F ? 0x40 : 0x41;
        // Leads skip 0xA0 to 0xDF, so 0x9F gives row 30 and 0xE0 row 31, each of 188 trails.
        const uint32_t leadOffset = first < 0xA0 ? 0x81 : 0xC1;
        const uint32_t pointer = (first - leadOffset) * 188 + byte - offset;
        // The user-defined area of the index maps onto the private use area.
        if (pointer >= 8836 && pointer <= 10715) {
            // 0xF0 0x40 gives 47 * 188 = 8836, so U+E000.
            appendCodePointUtf8(out, 0xE000 - 8836 + pointer);
            return true;
        }
        const uint16_t codePoint = kIndexJis0208[pointer];
        if (codePoint == 0) return false;
        appendCodePointUtf8(out, codePoint);
        return true;
    };
    return decodeDoubleByte(bytes, single, pair);
}

}  // namespace prask::grep
