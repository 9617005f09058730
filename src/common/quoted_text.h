// Bytes from outside the program (paths, a symbol, a line of a file, a
// setting's value) as the text reports, notes and records write them, so
// that a row stays one line and no byte reaches a terminal as a command:
// what holds such a byte is written in double quotes the way git quotes a
// path ("b\033[31mred\nx.c"); anything else as it is. JSON has its own
// escapes and does not use these.
#pragma once

#include <string>
#include <string_view>

namespace prask {

// Whether a path is written quoted: it holds a control byte (below 0x20, or
// 0x7F). Bytes that are not UTF-8 stay: they still name the file.
bool pathNeedsQuoting(std::string_view path);

// Whether a text is written quoted: it holds a control byte other than tab,
// or bytes that are not UTF-8.
bool textNeedsQuoting(std::string_view text);

// Appends `bytes` in double quotes as git quotes such paths: '"' and '\' get
// a backslash, BEL BS TAB LF VT FF CR are written \a \b \t \n \v \f \r, and
// every other control byte and every byte of 0x80 and above three octal
// digits after a backslash ("b\033[31mred\nx.c" for an escape and a line
// feed). Throws std::bad_alloc.
void appendGitQuoted(std::string& out, std::string_view bytes);

// The path as written: itself, or quoted in `storage`. Notes use it on error
// paths too, so it never throws: when memory runs out for the quoted form it
// gives "" (an empty quoted text), never the raw bytes.
std::string_view terminalSafePath(std::string& storage, std::string_view path) noexcept;

// The text as written, the same way.
std::string_view terminalSafeText(std::string& storage, std::string_view text) noexcept;

}  // namespace prask
