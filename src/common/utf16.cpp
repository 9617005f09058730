/*
 * Turns UTF-16 bytes into UTF-8 one unit at a time. transcodeUtf16 reads two bytes in the given
 * order, joins a high surrogate with the low one after it, and passes the code point to
 * appendCodePointUtf8, which picks a form of one to four bytes.
 */
#include "common/utf16.h"

namespace prask {

void appendCodePointUtf8(std::string& out, uint32_t cp) {
    // Replaced before the length is chosen, so U+FFFD takes the three-byte branch and comes out as
    // EF BF BD.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string transcodeUtf16(std::string_view bytes, bool littleEndian) {
    std::string out;
    if (bytes.size() < 2) return out;
    // Most units need at most one and a half bytes each more than they take.
    out.reserve(bytes.size() + bytes.size() / 2 + 128);
    const auto unitAt = [&](size_t offset) -> uint32_t {
        const auto first = static_cast<unsigned char>(bytes[offset]);
        const auto second = static_cast<unsigned char>(bytes[offset + 1]);
        return littleEndian ? (second << 8) | first : (first << 8) | second;
    };
    size_t offset = 0;
    while (offset + 1 < bytes.size()) {
        uint32_t unit = unitAt(offset);
        offset += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && offset + 1 < bytes.size()) {
            uint32_t low = unitAt(offset);
            // If the next unit is no low surrogate, the offset stays before it: that unit is
            // decoded on its own in the next round, and just the lone high one is replaced.
            if (low >= 0xDC00 && low <= 0xDFFF) {
                offset += 2;
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                // = 0x1F600.
                appendCodePointUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        // Unpaired surrogates come out as U+FFFD through appendCodePointUtf8.
        appendCodePointUtf8(out, unit);
    }
    return out;
}

}  // namespace prask
