/*
 * Finds the header line of a unit and picks a name out of it by plain text search. The line comes
 * back trimmed, which the name search relies on when it tests how the header starts. Both results
 * are views into the caller's text, so that text must outlive them.
 */
#include "impact/unit_name.h"

#include <array>

#include "common/bytes.h"

namespace prask {
namespace {

bool isIdentifierStart(char c) { return isAsciiAlpha(static_cast<uint8_t>(c)) || c == '_'; }
bool isIdentifierByte(char c) { return isWordByte(static_cast<uint8_t>(c)); }

// Blanks and the CR of a CRLF line end.
std::string_view trimLineBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // The backward search cannot fail here, since the byte at `first` already matches.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Comments and decorators sit above a unit's header but do not name it.
bool isHeader(std::string_view line) {
    if (line.empty() || line.front() == '@') return false;
    constexpr std::array<std::string_view, 5> kCommentOpeners = {"//", "#", "/*", "*", "\\\\"};
    for (std::string_view opener : kCommentOpeners) {
        if (line.starts_with(opener)) return false;
    }
    return true;
}

}  // namespace

std::string_view unitHeaderLine(std::string_view unit) {
    while (!unit.empty()) {
        const size_t end = unit.find('\n');
        const std::string_view line = trimLineBlanks(unit.substr(0, end));
        if (isHeader(line)) return line;
        // Without this break, `end + 1` would wrap to 0, remove nothing and loop forever on a last
        // line that is no header.
        if (end == std::string_view::npos) break;
        unit.remove_prefix(end + 1);
    }
    return {};
}

std::string_view unitNameInHeader(std::string_view header) {
    constexpr std::array<std::string_view, 4> kKeywords = {"fn ", "func ", "function ", "def "};
    // List order decides, not position: the first keyword found anywhere in the header settles the
    // result, name or none.
    for (std::string_view keyword : kKeywords) {
        size_t at = header.find(keyword);
        if (at == std::string_view::npos) continue;
        at += keyword.size();
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
        // Go's `func (r *T) Name(` stops here at the '(' and yields no name; the search before a
        // parenthesis below is not tried.
        if (at == header.size() || !isIdentifierStart(header[at])) return {};
        size_t end = at;
        while (end < header.size() && isIdentifierByte(header[end])) ++end;
        return header.substr(at, end - at);
    }
    if (header.starts_with("test ")) return {};
    // In `int area(int w) {` the '(' is at 8 and `start` walks back to 4, giving `area`. A quote
    // before the '(' means a string title, so no name.
    const size_t paren = header.find('(');
    if (paren == std::string_view::npos || header.substr(0, paren).find('"') != std::string_view::npos) return {};
    size_t end = paren;
    while (end > 0 && (header[end - 1] == ' ' || header[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && isIdentifierByte(header[start - 1])) --start;
    if (start == end || !isIdentifierStart(header[start])) return {};
    return header.substr(start, end - start);
}

}  // namespace prask
