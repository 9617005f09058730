/*
 * Decodes Big5 to UTF-8 in one forward pass, where a pending lead byte is the only state carried
 * from byte to byte. Lead and trail become a pointer into kIndexBig5, whose code point is
 * appended. Bytes that stand for nothing yield U+FFFD and decoding goes on.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/legacy_decoders.h"

namespace prask::grep {

std::string decodeBig5(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    uint8_t lead = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (lead != 0) {
            const uint8_t first = lead;
            lead = 0;
            if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE)) {
                // The offsets close the gap between the trail ranges: 0x7E gives 62 and 0xA1 gives
                // 63. Pair 0xFE 0xFE gives 125 * 157 + 156 = 19781, the last table entry.
                const uint32_t offset = byte < 0x7F ? 0x40 : 0x62;
                const uint32_t pointer = (first - 0x81) * 157 + byte - offset;
                // Four pointers stand for a letter and a combining mark.
                switch (pointer) {
                case 1133: appendCodePointUtf8(out, 0xCA); appendCodePointUtf8(out, 0x304); continue;
                case 1135: appendCodePointUtf8(out, 0xCA); appendCodePointUtf8(out, 0x30C); continue;
                case 1164: appendCodePointUtf8(out, 0xEA); appendCodePointUtf8(out, 0x304); continue;
                case 1166: appendCodePointUtf8(out, 0xEA); appendCodePointUtf8(out, 0x30C); continue;
                default: break;
                }
                const uint32_t codePoint = kIndexBig5[pointer];
                if (codePoint != 0) {
                    appendCodePointUtf8(out, codePoint);
                    continue;
                }
            }
            // An ASCII byte after a failed lead is read again alone, so a newline there is kept.
            if (byte < 0x80) --i;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (byte >= 0x81 && byte <= 0xFE) {
            lead = byte;
        } else {
            appendCodePointUtf8(out, 0xFFFD);
        }
    }
    if (lead != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
