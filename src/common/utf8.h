// Decoding one UTF-8 character by the standard rules: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut off by the text's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// The bytes from `position` (< the size) that one step over UTF-8 covers:
// a whole well-formed sequence (complete), or an ill-formed one's maximal
// part, the lead and the continuation bytes that still fit it (at least 1;
// what one U+FFFD stands for). The second byte's range depends on the lead:
// that rules out overlong forms, surrogates and code points above U+10FFFF.
struct Utf8Step {
    uint8_t length;
    bool complete;
};

constexpr Utf8Step stepUtf8(std::string_view text, uint64_t position) {
    const auto lead = static_cast<uint8_t>(text[position]);
    if (lead < 0x80) return {1, true};
    uint8_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (uint8_t i = 1; i < length; ++i) {
        if (text.size() - position <= i) return {i, false};
        const auto b = static_cast<uint8_t>(text[position + i]);
        if (b < low || b > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

// The length of the well-formed sequence at `position` (< the size), 0 when
// none starts there.
constexpr uint8_t utf8SequenceLength(std::string_view text, uint64_t position) {
    const Utf8Step step = stepUtf8(text, position);
    return step.complete ? step.length : 0;
}

struct DecodedChar {
    uint32_t code_point;
    uint8_t length;
};

// The character that starts at `position` (an ASCII byte is one); none when
// the sequence there is invalid or runs past the end.
std::optional<DecodedChar> decodeCharAt(std::string_view text, uint64_t position);

// The character that ends exactly at `position` (>= 1): a step back over at
// most three continuation bytes to its lead byte, then decoded forward.
std::optional<DecodedChar> decodeCharBefore(std::string_view text, uint64_t position);

}  // namespace prask
