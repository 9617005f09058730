/*
 * Decodes GB18030 to UTF-8 in one pass, holding up to three bytes of an unfinished sequence.
 * Two-byte sequences are looked up in a table; four-byte ones become a pointer that
 * rangesCodePoint resolves by arithmetic or binary search. A sequence that breaks off gives one
 * U+FFFD, and bytes that may start something new are read again.
 */
#include <algorithm>
#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

namespace {

// The code point of a four-byte pointer through index-gb18030-ranges; 0 for
// none.
uint32_t rangesCodePoint(uint32_t pointer) {
    // Pointers 39420 to 188999 name nothing, and 1237575 is the last one, giving U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    // The last range that starts at or before the pointer; the first starts at 0.
    const auto after = std::upper_bound(kIndexGb18030Ranges.begin(), kIndexGb18030Ranges.end(), pointer,
                                        [](uint32_t p, const Gb18030Range& range) { return p < range.pointer; });
    const Gb18030Range& range = *(after - 1);
    return range.code_point + pointer - range.pointer;
}

bool isAscii(uint8_t byte) { return byte < 0x80; }

}  // namespace

std::string decodeGb18030(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    // Zero means not held, as no byte stored here can be zero. A later byte is held only while the
    // earlier ones are, so testing first alone at the end covers every cut-off length.
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (third != 0) {
            if (byte < 0x30 || byte > 0x39) {
                // Second, third and this byte are read again.
                i -= 3;
                first = second = third = 0;
                appendCodePointUtf8(out, 0xFFFD);
                continue;
            }
            // 0x90 0x30 0x81 0x30 gives 15 * 10 * 126 * 10 = 189000, which becomes U+10000.
            const uint32_t pointer = (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + byte - 0x30;
            first = second = third = 0;
            const uint32_t codePoint = rangesCodePoint(pointer);
            appendCodePointUtf8(out, codePoint == 0 ? 0xFFFD : codePoint);
            continue;
        }
        if (second != 0) {
            if (byte >= 0x81 && byte <= 0xFE) {
                third = byte;
                continue;
            }
            // The digit held as second and this byte are read again, so the digit comes out as
            // itself.
            i -= 2;
            first = second = 0;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (first != 0) {
            if (byte >= 0x30 && byte <= 0x39) {
                second = byte;
                continue;
            }
            const uint8_t lead = first;
            first = 0;
            if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE)) {
                // 0x7F is no trail, so the offset closes the gap: 0x7E gives 62 and 0x80 gives 63.
                const uint32_t offset = byte < 0x7F ? 0x40 : 0x41;
                const uint16_t codePoint = kIndexGb18030[(lead - 0x81) * 190 + byte - offset];
                if (codePoint != 0) {
                    appendCodePointUtf8(out, codePoint);
                    continue;
                }
            }
            // An ASCII byte is given back, so a newline after a stray lead survives; any other
            // byte is consumed with the lead.
            if (isAscii(byte)) --i;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (isAscii(byte)) {
            out.push_back(static_cast<char>(byte));
        } else if (byte == 0x80) {
            appendCodePointUtf8(out, 0x20AC);
        } else if (byte != 0xFF) {
            first = byte;
        } else {
            appendCodePointUtf8(out, 0xFFFD);
        }
    }
    // A sequence cut off by the end is one error.
    if (first != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
