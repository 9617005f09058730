/*
 * Decodes EUC-KR to UTF-8 in one pass, with lead carrying a first byte from one turn of the loop
 * to the next and 0 meaning that none is held.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/legacy_decoders.h"

namespace prask::grep {

std::string decodeEucKr(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    uint8_t lead = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (lead != 0) {
            const uint8_t first = lead;
            lead = 0;
            if (byte >= 0x41 && byte <= 0xFE) {
                const uint16_t codePoint = kIndexEucKr[(first - 0x81) * 190 + byte - 0x41];
                if (codePoint != 0) {
                    appendCodePointUtf8(out, codePoint);
                    continue;
                }
            }
            // An ASCII byte that completes no pair is read again as itself: 0xB0 0x0A gives U+FFFD
            // and a newline.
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
    // A lead with no byte after it is one error.
    if (lead != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
