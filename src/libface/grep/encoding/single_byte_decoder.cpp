/*
 * Decodes one-byte encodings by table lookup for the upper 128 byte values, and reserves the
 * output buffer that decoders start from.
 */
#include "common/utf16.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

std::string decoderOutput(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 128);
    return out;
}

std::string decodeSingleByte(const SingleByteTable& table, std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for ASCII without
        // this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            const uint16_t codePoint = table[byte - 0x80];
            appendCodePointUtf8(out, codePoint == 0 ? 0xFFFD : codePoint);
        }
    }
    return out;
}

}  // namespace prask::grep
