// Base64 of RFC 4648: the standard alphabet (A-Z a-z 0-9 + /), padded with '='.
#pragma once

#include <string>
#include <string_view>

namespace prask {

// Appends the encoding of `bytes`: 4 characters per 3 bytes, the last group
// padded. Allocation failure throws std::bad_alloc.
void appendBase64(std::string& out, std::string_view bytes);

}  // namespace prask
