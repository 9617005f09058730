// Decoding one UTF-8 character by the standard rules: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut off by the text's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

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
