/*
 * Encodes whole groups of three bytes in a loop, then the one or two bytes left over with padding.
 */
#include "common/base64.h"

#include <cstdint>

namespace prask {

void appendBase64(std::string& out, std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t at = out.size();
    // Grown once, rounding up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + at;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                               uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 | static_cast<uint8_t>(bytes[i + 2]);
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[group >> 12 & 63];
        *o++ = kAlphabet[group >> 6 & 63];
        *o++ = kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 0) return;
    // Missing bytes count as zero bits: the single byte 0x4D gives the indexes 19 and 16, so
    // "TQ==".
    uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (rest == 2) group |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    *o++ = kAlphabet[group >> 18];
    *o++ = kAlphabet[group >> 12 & 63];
    *o++ = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    *o = '=';
}

}  // namespace prask
