// The shell's own quoting, which the lexer's shell rule follows: a '#'
// opens a comment only where a word starts (`$#`, `${#x}` and `a#b` are
// code); a single-quoted string runs over lines and holds no escape, while
// `$'...'` honours backslash escapes; a command substitution in a
// double-quoted string (`"$(f "x")"`) is code, its quotes its own; a
// backslash escapes any byte in code;
// "//" and "/*" open nothing; and a here-document's body, from the line after
// its `<<WORD` up to the line that holds only WORD (`<<-` allows tabs before
// it; `<<'WORD'` and `<<"WORD"` quote it), is a string.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// Whether the '#' at `position` starts a word: nothing, a blank, a line feed
// or an operator byte (`;&|()<>`) stands before it.
bool opensShellComment(std::string_view text, uint64_t position);

struct HereDocument {
    std::string_view delimiter;  // a view into the text
    bool tabs = false;           // `<<-`: tabs may stand before the delimiter
    bool indented = false;       // Ruby's `<<~` and `<<-`, PHP's: blanks may stand before it
    bool code_after = false;     // PHP's: code may follow the delimiter (`EOT;`)
};

// The here-document that the "<<" at `position` opens (not "<<<", a
// here-string): its delimiter is a word that starts with a letter, '_' or a
// quote, so a shift (`1 << 2`) opens none, and a line of its own must end
// the body somewhere after `position`, so a shift by a name opens none either.
std::optional<HereDocument> hereDocumentAt(std::string_view text, uint64_t position);

// Where the delimiter line of `document` that starts at `line_start` ends
// (at its '\n', CR before it aside, or the text's end; after the delimiter
// when code may follow it), or none when the line is another.
std::optional<uint64_t> hereDocumentEndAt(std::string_view text, uint64_t line_start, const HereDocument& document);

// Whether a line starting after `from` ends the body of `document`: an
// opener without one opens no here-document.
bool hasClosingLine(std::string_view text, uint64_t from, const HereDocument& document);

}  // namespace prask
