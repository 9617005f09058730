/*
 * Steps over single pieces of regex source by position, building nothing and keeping no state
 * between calls. A reader takes the whole text and an index; on success most of them hand back the
 * index just past the piece, while findGroupClose gives that of the ')' itself. Malformed input
 * yields nothing, except that a missing quantifier yields p unchanged. The readers build on each
 * other: group search skips bracket classes, which in turn skip POSIX names, so parentheses and
 * brackets inside those are not taken for structure.
 */
#include "pattern/text/source_readers.h"

#include "common/bytes.h"

namespace prask {
namespace {

// The shape of a brace quantifier at p ('{'): end after '}', whether a minimum
// was written, and its value (nothing when too large).
struct BraceForm {
    size_t end;
    bool has_minimum;
    std::optional<uint64_t> minimum;
};

std::optional<BraceForm> readBrace(std::string_view text, size_t p) {
    size_t q = p + 1;
    BraceForm form{0, false, uint64_t{0}};
    while (q < text.size() && isAsciiDigit(byteAt(text, q))) {
        form.has_minimum = true;
        uint64_t digit = byteAt(text, q) - '0';
        // Tests before multiplying, so the value cannot wrap: from 1844674407370955161 a digit 5
        // still fits, a digit 6 clears the minimum. Later digits are still consumed, so the end
        // stays right.
        if (form.minimum && *form.minimum > (UINT64_MAX - digit) / 10) form.minimum.reset();
        if (form.minimum) form.minimum = *form.minimum * 10 + digit;
        ++q;
    }
    bool comma = q < text.size() && text[q] == ',';
    if (comma) {
        ++q;
        while (q < text.size() && isAsciiDigit(byteAt(text, q))) ++q;
    }
    // Without a closing '}', or with neither digit nor comma, the brace is no quantifier and the
    // caller leaves it as text.
    if (q >= text.size() || text[q] != '}' || (!form.has_minimum && !comma)) return std::nullopt;
    form.end = q + 1;
    return form;
}

size_t takeModifier(std::string_view text, size_t q) {
    return q < text.size() && (text[q] == '?' || text[q] == '+') ? q + 1 : q;
}

}  // namespace

Quantifier classifyQuantifier(std::string_view text, size_t p) {
    if (p >= text.size()) return {p, QuantifierKind::None};
    char c = text[p];
    if (c == '*' || c == '?') return {takeModifier(text, p + 1), QuantifierKind::Optional};
    if (c == '+') return {takeModifier(text, p + 1), QuantifierKind::AtLeastOnce};
    if (c != '{') return {p, QuantifierKind::None};
    std::optional<BraceForm> form = readBrace(text, p);
    if (!form) return {p, QuantifierKind::None};
    // A minimum too large to hold counts as Optional, the weaker claim: "{0,5}" is Optional,
    // "{2,}" AtLeastOnce.
    bool optional = !form->has_minimum || !form->minimum || *form->minimum == 0;
    return {takeModifier(text, form->end), optional ? QuantifierKind::Optional : QuantifierKind::AtLeastOnce};
}

size_t skipQuantifier(std::string_view text, size_t p) { return classifyQuantifier(text, p).end; }

std::optional<size_t> scanHexEscape(std::string_view text, size_t p) {
    if (p < text.size() && text[p] == '{') {
        size_t q = p + 1;
        while (q < text.size() && isHexDigit(byteAt(text, q))) ++q;
        if (q == p + 1 || q >= text.size() || text[q] != '}') return std::nullopt;
        return q + 1;
    }
    if (p + 2 <= text.size() && isHexDigit(byteAt(text, p)) && isHexDigit(byteAt(text, p + 1))) return p + 2;
    return std::nullopt;
}

std::optional<size_t> skipPosixClass(std::string_view text, size_t p) {
    if (p + 1 >= text.size() || text[p] != '[' || text[p + 1] != ':') return std::nullopt;
    size_t q = p + 2;
    if (q < text.size() && text[q] == '^') ++q;
    size_t name = q;
    while (q < text.size() && isAsciiAlpha(byteAt(text, q))) ++q;
    if (q == name || q + 1 >= text.size() || text[q] != ':' || text[q + 1] != ']') return std::nullopt;
    return q + 2;
}

std::optional<size_t> skipBracketClass(std::string_view text, size_t p) {
    size_t q = p + 1;
    if (q < text.size() && text[q] == '^') ++q;
    if (q < text.size() && text[q] == ']') ++q;
    while (q < text.size()) {
        char c = text[q];
        if (c == ']') return q + 1;
        if (c == '\\') {
            // A trailing backslash moves q past the end; the loop then stops and the class counts
            // as unclosed.
            q += 2;
        } else if (std::optional<size_t> posix = skipPosixClass(text, q)) {
            // In "[[:alpha:]]" the ']' of ":]" would otherwise close the class too early.
            q = *posix;
        } else {
            ++q;
        }
    }
    return std::nullopt;
}

std::optional<size_t> findGroupClose(std::string_view text, size_t p) {
    size_t depth = 0;
    for (size_t q = p; q < text.size();) {
        char c = text[q];
        if (c == '\\') {
            q += 2;
            continue;
        }
        if (c == '[') {
            std::optional<size_t> end = skipBracketClass(text, q);
            if (!end) return std::nullopt;
            q = *end;
            continue;
        }
        if (c == '(') ++depth;
        // Depth starts at 0 and the '(' at p raises it to 1, hence the precondition on p. In
        // "(a(b)c)" it runs 1, 2, 1, 0 and index 6 is returned.
        if (c == ')' && --depth == 0) return q;
        ++q;
    }
    return std::nullopt;
}

}  // namespace prask
