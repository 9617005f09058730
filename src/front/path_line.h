// The PATH:LINE prefix of a result row, as the text reports print it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prask {

// "PATH:LINE" (line in decimal), or with links on: the path alone linked under
// the "path" scope, the whole pair linked under "prefix" and "row". The
// caller owns the result. Allocation failure throws std::bad_alloc.
std::string formatPathLine(std::string_view path, uint64_t line);

// Appends "PATH:LINE" without any link.
void writePathLine(std::string& out, std::string_view path, uint64_t line);

}  // namespace prask
