/*
 * Decodes EUC-KR by giving decodeDoubleByte two rules: one sorts a lone byte into lead, ASCII or
 * error, the other looks up a lead and its trail in the index.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/double_byte_decoder.h"

namespace prask::grep {

std::string decodeEucKr(std::string_view bytes) {
    const auto single = [](uint8_t byte, std::string& out) {
        if (byte >= 0x81 && byte <= 0xFE) return true;
        if (byte < 0x80) out.push_back(static_cast<char>(byte));
        else appendCodePointUtf8(out, 0xFFFD);
        return false;
    };
    const auto pair = [](uint8_t first, uint8_t byte, std::string& out) {
        if (byte < 0x41 || byte > 0xFE) return false;
        // Each lead owns 190 slots: 0xB0 0xA1 gives 47 * 190 + 96 = 9026.
        const uint16_t codePoint = kIndexEucKr[(first - 0x81) * 190 + byte - 0x41];
        if (codePoint == 0) return false;
        appendCodePointUtf8(out, codePoint);
        return true;
    };
    return decodeDoubleByte(bytes, single, pair);
}

}  // namespace prask::grep
