/*
 * Supplies the two Big5 rules that decodeDoubleByte drives: one sorts a byte outside a pair into
 * lead, ASCII or error, the other maps a pair through kIndexBig5. The shared loop keeps the
 * pending lead.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/double_byte_decoder.h"

namespace prask::grep {

std::string decodeBig5(std::string_view bytes) {
    const auto single = [](uint8_t byte, std::string& out) {
        if (byte >= 0x81 && byte <= 0xFE) return true;
        if (byte < 0x80) out.push_back(static_cast<char>(byte));
        else appendCodePointUtf8(out, 0xFFFD);
        return false;
    };
    const auto pair = [](uint8_t first, uint8_t byte, std::string& out) {
        if (!((byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE))) return false;
        const uint32_t offset = byte < 0x7F ? 0x40 : 0x62;
        // The lead passed `single`, so it is at least 0x81 and the subtraction cannot go below 0.
        // Pair 0x88 0x62 gives 7 * 157 + 34 = 1133.
        const uint32_t pointer = (first - 0x81) * 157 + byte - offset;
        // Four pointers stand for a letter and a combining mark.
        switch (pointer) {
        case 1133: appendCodePointUtf8(out, 0xCA); appendCodePointUtf8(out, 0x304); return true;
        case 1135: appendCodePointUtf8(out, 0xCA); appendCodePointUtf8(out, 0x30C); return true;
        case 1164: appendCodePointUtf8(out, 0xEA); appendCodePointUtf8(out, 0x304); return true;
        case 1166: appendCodePointUtf8(out, 0xEA); appendCodePointUtf8(out, 0x30C); return true;
        default: break;
        }
        const uint32_t codePoint = kIndexBig5[pointer];
        // Nothing may be appended before returning false, as the loop then writes the U+FFFD
        // itself.
        if (codePoint == 0) return false;
        appendCodePointUtf8(out, codePoint);
        return true;
    };
    return decodeDoubleByte(bytes, single, pair);
}

}  // namespace prask::grep
