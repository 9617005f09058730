/*
 * Decodes EUC-JP to UTF-8 in one pass, carrying a pending lead and a flag that picks the table for
 * the next pair. Lead 0x8E takes one more byte, 0x8F takes two, and other leads form a plain pair.
 */
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

std::string decodeEucJp(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    uint8_t lead = 0;
    bool jis0212 = false;  // the pair after an 0x8F lead is read through index-jis0212
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (lead == 0x8E && byte >= 0xA1 && byte <= 0xDF) {
            lead = 0;
            // Bytes 0x8E 0xB1 give U+FF71.
            appendCodePointUtf8(out, 0xFF61 - 0xA1 + byte);
            continue;
        }
        if (lead == 0x8F && byte >= 0xA1 && byte <= 0xFE) {
            // The second of three bytes becomes the lead, so the third completes an ordinary pair.
            jis0212 = true;
            lead = byte;
            continue;
        }
        if (lead != 0) {
            const uint8_t first = lead;
            lead = 0;
            uint16_t codePoint = 0;
            // An 0x8E or 0x8F lead with an unfit trail also gets here, and would make the pointer
            // negative without this check.
            if (first >= 0xA1 && first <= 0xFE && byte >= 0xA1 && byte <= 0xFE) {
                const uint32_t pointer = (first - 0xA1) * 94 + byte - 0xA1;
                codePoint = jis0212 ? kIndexJis0212[pointer] : kIndexJis0208[pointer];
            }
            // Cleared on failure too, or the next pair would use the wrong table.
            jis0212 = false;
            if (codePoint != 0) {
                appendCodePointUtf8(out, codePoint);
                continue;
            }
            if (byte < 0x80) --i;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (byte == 0x8E || byte == 0x8F || (byte >= 0xA1 && byte <= 0xFE)) {
            lead = byte;
        } else {
            appendCodePointUtf8(out, 0xFFFD);
        }
    }
    if (lead != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
