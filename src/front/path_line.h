// The PATH:LINE prefix of a result row, and the path of a row, as the text
// reports print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/quoted_text.h"

namespace prask {

// "PATH:LINE" (line in decimal), or with links on: the path alone linked under
// the "path" scope, the whole pair linked under "prefix" and "row". A path
// that needs quoting is written quoted and never linked. The caller owns the
// result. Allocation failure throws std::bad_alloc.
std::string formatPathLine(std::string_view path, uint64_t line);

// Appends "PATH:LINE" without any link, the path quoted when it needs it.
void writePathLine(std::string& out, std::string_view path, uint64_t line);

// A row's path alone: quoted when it needs it (and then not linked), else as
// hyperlinkAnchoredText links it, built in `storage` when linked.
std::string_view formatRowPath(std::string& storage, std::string_view path);

}  // namespace prask
