// The grep-style printer's writers: every byte of a printed line (prefix of
// path, line number, column and byte offset; body with coloured matches;
// terminator), the texts that stand for over-long lines, the per-match and
// only-matching forms, count lines, the context group separator and the
// binary-file warning. Each appends to the PrinterState's output.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "libface/grep/print/printer_state.h"

namespace prask::grep {

inline constexpr std::string_view kColorReset = "\x1b[0m";

// One printed line of the searched buffer: its bytes without the line
// terminator (a CR before an LF stays), as a view into the buffer.
struct PrintedLine {
    std::string_view text;
    uint64_t number = 0;  // 1-based
    bool is_match = false;
    bool had_terminator = true;
};

// With colour on and a non-empty colour: colour, text, reset; else the text.
void writeStyled(PrinterState& state, std::string_view color, std::string_view text);

// Opens the path's hyperlink when links are on and none is open. A link
// around the path alone is left out for a path holding control bytes.
void openPathLink(PrinterState& state, std::string_view path, uint64_t line, uint64_t column, bool path_only);

// The path, then NUL under `null`, else the separator; returns the output
// length before the separator.
size_t writePathField(PrinterState& state, std::string_view path, std::string_view separator);

// Closes a hyperlink left open over a line (row scope), before its terminator.
void closeLink(PrinterState& state);

// Path, line number, column (0: none) and byte offset, each with the match or
// context field separator, as the settings ask.
void writeLinePrefix(PrinterState& state, std::string_view path, uint64_t line_number, uint64_t column,
                     uint64_t byte_offset, bool is_match);

// The body of a line and its terminator. `spans` are match starts already
// known (only their number and positions matter); `match_count` 0: unknown.
void writeLineBody(PrinterState& state, std::string_view text, bool is_match, std::span<const uint64_t> spans,
                   bool had_terminator, uint64_t match_count);

// What stands for a line longer than max_columns: a preview with a note, or
// an omission text. No terminator.
void writeLongLine(PrinterState& state, std::string_view text, bool is_match, std::span<const uint64_t> spans,
                   uint64_t match_count);

// One whole line per match start, prefixed with the match's column and byte
// offset. Returns the number of starts; 0: nothing was written.
uint64_t writePerMatchLines(PrinterState& state, std::string_view path, const PrintedLine& line);

// One output line per non-empty match, holding only the matched bytes.
// Returns the number written. With a replacement and a capture search, each
// match's expansion is written instead.
uint64_t writeOnlyMatching(PrinterState& state, std::string_view path, const PrintedLine& line);

// "PATH:COUNT" (or "COUNT"); nothing for 0 unless include_zero. Returns the count.
uint64_t writeCountLine(PrinterState& state, std::string_view path, uint64_t count);

// A path on a line of its own (heading, files with a match), linked and
// coloured like the path field, ended by the path terminator.
void printPathLine(PrinterState& state, std::string_view path);

// The line between two context groups that are not adjacent.
void writeContextSeparator(PrinterState& state);

// The note after the printed lines of a binary file.
void writeBinaryWarning(PrinterState& state, std::string_view path, bool with_filename, uint64_t nul_offset);

// Whether the output budget leaves no room for another per-match or
// only-matching line; sets the budget's truncated flag when so.
bool outputBudgetExhausted(const PrinterState& state);

}  // namespace prask::grep
