// Readers of regex source text shared by the scans that work on pattern text
// before any parsing (the required-literal scan, the group scan, the rewriter):
// quantifiers, hex escapes, bracket classes and group ends, in PCRE2's syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

constexpr bool isHexDigit(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// The position after a quantifier starting at p ('*', '+', '?', or a brace form
// "{n}", "{n,}", "{n,m}", "{,m}", each with an optional lazy '?' or possessive
// '+'), or p itself when none starts there. '{}' is no quantifier.
size_t skipQuantifier(std::string_view text, size_t p);

enum class QuantifierKind : uint8_t {
    None = 0,
    Optional = 1,     // '?', '*', a brace minimum of 0, missing, or too large to read
    AtLeastOnce = 2,  // '+', a brace minimum of at least 1
};

struct Quantifier {
    size_t end;
    QuantifierKind kind;
};

Quantifier classifyQuantifier(std::string_view text, size_t p);

// p is just after "\x": exactly two hex digits, or '{', hex digits, '}'.
// Returns the end of the escape.
std::optional<size_t> scanHexEscape(std::string_view text, size_t p);

// p is at a POSIX class name start "[:" inside a bracket class: the position
// after its ":]" when the name is letters (optionally after '^'), else nothing.
std::optional<size_t> skipPosixClass(std::string_view text, size_t p);

// p is at '[': the position after the class's closing ']', or nothing when it
// has none. A ']' right after "[" or "[^" is a member, a backslash escapes the
// next byte, and "[:name:]" is one item.
std::optional<size_t> skipBracketClass(std::string_view text, size_t p);

// p is at '(': the position of the matching ')', skipping bracket classes and
// backslash escapes, or nothing.
std::optional<size_t> findGroupClose(std::string_view text, size_t p);

}  // namespace prask
