#include <cstdint>

#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// A sequence ends as soon as a byte cannot continue it; the bytes read so
// far are its maximal subpart, one U+FFFD, and that byte starts over.
std::string repairUtf8(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    size_t start = 0;   // first byte of the pending sequence
    int needed = 0;     // continuation bytes still to come
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (needed == 0) {
            start = i++;
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0) lower = 0xA0;
                if (byte == 0xED) upper = 0x9F;
                needed = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0) lower = 0x90;
                if (byte == 0xF4) upper = 0x8F;
                needed = 3;
            } else {
                out += kReplacement;
            }
            continue;
        }
        const bool continues = byte >= lower && byte <= upper;
        lower = 0x80;
        upper = 0xBF;
        if (!continues) {
            // Ill-formed: this byte is read again as a new start.
            needed = 0;
            out += kReplacement;
            continue;
        }
        ++i;
        if (--needed == 0) out.append(bytes.substr(start, i - start));
    }
    if (needed != 0) out += kReplacement;
    return out;
}

}  // namespace prask::grep
