// Byte tests that every room of the analysis reads text with: the blanks of a
// line, white space, and a word that stands whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"

namespace prask {

// SPACE, TAB, and the CR of a CRLF line end.
constexpr bool isLineSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

// A line's blanks and the line feed.
constexpr bool isWhitespace(uint8_t b) { return isLineSpace(b) || b == '\n'; }

// The first occurrence of `word` with no word byte on either side; none for
// an empty word.
std::optional<size_t> findWholeWordAt(std::string_view text, std::string_view word);

// How an assignment is looked for: in a type annotation (` Handler<T> = (x)
// =>`) '<' and '>' are brackets too, and a ';' at depth 0 ends the statement.
struct AssignmentScan {
    bool angle_brackets = false;
    bool stops_at_semicolon = false;
};

// Where the '=' of an assignment (or of a ":=") lies at bracket depth 0 in
// `text`; npos when there is none. The '=' of `==`, `!=`, `<=`, `>=` and
// `=>` assigns nothing.
size_t findAssignment(std::string_view text, AssignmentScan scan = {});

// Whether the word at [start, end) labels an argument (`f(label: x)`, `g(a,
// for: b)`): ':' follows it, no "::", and the '(' of a call's parentheses or
// a ',' inside them stands before it.
bool labelsArgument(std::string_view text, size_t start, size_t end);

// Whether an odd run of backslashes stands right before `at`: the byte there
// is escaped (`\{`), not after an escaped backslash (`\\}`).
constexpr bool isEscapedAt(std::string_view text, size_t at) {
    size_t run = 0;
    while (run < at && text[at - run - 1] == '\\') ++run;
    return run % 2 == 1;
}

// Where the blanks (SPACE, TAB) that start at `at` end.
constexpr size_t blanksEnd(std::string_view text, size_t at) {
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return at;
}

// Where the word bytes that start at `at` end.
constexpr size_t wordBytesEnd(std::string_view text, size_t at) {
    while (at < text.size() && isWordByte(byteAt(text, at))) ++at;
    return at;
}

}  // namespace prask
