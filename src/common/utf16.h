// UTF-16 (either byte order) to UTF-8, for files that begin with a UTF-16
// byte-order mark. Never fails: unpaired surrogates become U+FFFD and an odd
// last byte is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prask {

// The UTF-8 form of the units in `bytes` (the mark already dropped).
std::string transcodeUtf16(std::string_view bytes, bool littleEndian);

// Appends the UTF-8 form of a code point; a surrogate or a value above
// U+10FFFF is appended as U+FFFD.
void appendCodePointUtf8(std::string& out, uint32_t codePoint);

}  // namespace prask
