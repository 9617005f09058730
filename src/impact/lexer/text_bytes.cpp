/*
 * Finds whole words, assignments and argument labels by scanning bytes, with bracket depth as the
 * only structure known. Strings and comments get no special treatment, so a bracket or '=' inside
 * one counts like any other.
 */
#include "impact/lexer/text_bytes.h"

#include "common/bytes.h"

namespace prask {

std::optional<size_t> findWholeWordAt(std::string_view text, std::string_view word) {
    if (word.empty()) return std::nullopt;
    // Resumes one byte on, not past the word: for `run` in `rerun run` the hit at 2 fails on the
    // 'e' before it, and 6 is returned.
    for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
        const size_t after = at + word.size();
        if (at > 0 && isWordByte(byteAt(text, at - 1))) continue;
        if (after < text.size() && isWordByte(byteAt(text, after))) continue;
        return at;
    }
    return std::nullopt;
}

size_t findAssignment(std::string_view text, AssignmentScan scan) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The '>' of `=>` closes nothing, or an arrow inside `<(x) => U>` would end the brackets
        // early.
        const bool angle = scan.angle_brackets && (c == '<' || (c == '>' && i > 0 && text[i - 1] != '='));
        if (c == '(' || c == '[' || c == '{' || (angle && c == '<')) ++depth;
        if ((c == ')' || c == ']' || c == '}' || (angle && c == '>')) && depth > 0) --depth;
        if (c == ';' && scan.stops_at_semicolon && depth == 0) return std::string_view::npos;
        if (c != '=' || depth != 0) continue;
        const char before = i > 0 ? text[i - 1] : ' ';
        const char after = i + 1 < text.size() ? text[i + 1] : ' ';
        if (after == '=' || after == '>' || before == '=' || before == '!' || before == '<' || before == '>') continue;
        return i;
    }
    return std::string_view::npos;
}

bool labelsArgument(std::string_view text, size_t start, size_t end) {
    if (end + 1 >= text.size() || text[end] != ':' || text[end + 1] == ':') return false;
    size_t at = start;
    while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
    if (at == 0 || (text[at - 1] != '(' && text[at - 1] != ',')) return false;
    int depth = 0;
    for (size_t open = at; open-- > 0;) {
        const char c = text[open];
        if (c == ')' || c == ']' || c == '}') ++depth;
        // Going backwards, an opener met at depth 0 is the one that encloses the word: `g([1], b:
        // 2)` passes over `[1]` and reaches '(', while `{a, b: c}` reaches '{' and gives false.
        if ((c == '(' || c == '[' || c == '{') && depth-- == 0) return c == '(';
    }
    return false;
}

}  // namespace prask
