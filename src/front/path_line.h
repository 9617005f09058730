// The PATH:LINE prefix of a result row, and the path of a row, as the text
// reports print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prask {

// Whether a text report quotes `path`: it holds a control byte (below 0x20,
// or 0x7F), which would split its row or reach a terminal as a command.
bool pathNeedsQuoting(std::string_view path);

// Appends `path` in double quotes as git quotes such paths: '"' and '\' get a
// backslash, BEL BS TAB LF VT FF CR are written \a \b \t \n \v \f \r, and
// every other control byte and every byte of 0x80 and above three octal
// digits after a backslash ("b\033[31mred\nx.c" for an escape and a line feed).
void appendQuotedPath(std::string& out, std::string_view path);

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
