// The loop shared by the double-byte decoders (Big5, EUC-KR, Shift_JIS): a
// byte outside a sequence is handled alone or starts one, and the byte after
// a lead either completes the pair or is an error, decoded again when ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf16.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

// `single(byte, out)` appends what a byte outside a sequence stands for and
// returns false, or returns true when the byte is a lead. `pair(lead, byte,
// out)` appends the code points of a pair and returns true, or returns false
// when the pair has none.
template <typename Single, typename Pair>
std::string decodeDoubleByte(std::string_view bytes, Single single, Pair pair) {
    std::string out = decoderOutput(bytes);
    uint8_t lead = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[i++]);
        if (lead != 0) {
            const uint8_t first = lead;
            lead = 0;
            if (pair(first, byte, out)) continue;
            if (byte < 0x80) --i;
            appendCodePointUtf8(out, 0xFFFD);
            continue;
        }
        if (single(byte, out)) lead = byte;
    }
    if (lead != 0) appendCodePointUtf8(out, 0xFFFD);
    return out;
}

}  // namespace prask::grep
