/*
 * Recognises shell comments and here-document openers, and holds the closing-line search that the
 * PHP and Ruby readers share. An opener is parsed into a HereDocument, whose flags steer
 * hereDocumentEndAt, the one place that decides whether a line ends the body; hasClosingLine finds
 * candidate lines and asks it. Delimiters are views, so the text must outlive the document.
 */
#include "impact/lexer/shell_quotes.h"

#include "common/bytes.h"

namespace prask {

namespace {

constexpr bool isOperatorByte(uint8_t b) {
    return b == ';' || b == '&' || b == '|' || b == '(' || b == ')' || b == '<' || b == '>';
}

constexpr bool endsBareWord(uint8_t b) {
    return isBlank(b) || b == '\n' || b == '\r' || isOperatorByte(b) || b == '"' || b == '\'' || b == '`';
}

}  // namespace

bool opensShellComment(std::string_view text, uint64_t position) {
    if (position == 0) return true;
    const uint8_t before = byteAt(text, position - 1);
    return isBlank(before) || before == '\n' || before == '\r' || isOperatorByte(before);
}

std::optional<HereDocument> hereDocumentAt(std::string_view text, uint64_t position) {
    uint64_t at = position + 2;
    if (at < text.size() && text[at] == '<') return std::nullopt;
    HereDocument document;
    if (at < text.size() && text[at] == '-') {
        document.tabs = true;
        ++at;
    }
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    if (at >= text.size()) return std::nullopt;
    const uint8_t first = byteAt(text, at);
    if (first == '\'' || first == '"') {
        const size_t close = text.find(static_cast<char>(first), at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        document.delimiter = text.substr(at + 1, close - at - 1);
    } else {
        // `<<\EOF` has the delimiter `EOF`; the backslash is not part of it.
        if (first == '\\') ++at;
        if (at >= text.size() || !(isAsciiAlpha(byteAt(text, at)) || text[at] == '_')) return std::nullopt;
        uint64_t end = at;
        while (end < text.size() && !endsBareWord(byteAt(text, end))) ++end;
        document.delimiter = text.substr(at, end - at);
    }
    // Only a quoted delimiter can fail here: `<<''` is empty, and a quote that closes on a later
    // line holds a line feed.
    if (document.delimiter.empty() || document.delimiter.find('\n') != std::string_view::npos) return std::nullopt;
    // The opener's own word is met in this search too, but no line feed stands between `from` and
    // it, so it does not count as the closing line.
    if (!hasClosingLine(text, position + 2, document)) return std::nullopt;
    return document;
}

bool hasClosingLine(std::string_view text, uint64_t from, const HereDocument& document) {
    // Each occurrence is tried until one closes the body, since the delimiter may also stand
    // within the body's text.
    for (size_t found = text.find(document.delimiter, from); found != std::string_view::npos;
         found = text.find(document.delimiter, found + 1)) {
        // Back to the line's start over blanks; hereDocumentEndAt says which
        // of them the document allows.
        uint64_t start = found;
        while (start > from && isBlank(byteAt(text, start - 1))) --start;
        if (start > from && text[start - 1] == '\n' && hereDocumentEndAt(text, start, document)) return true;
    }
    return false;
}

std::optional<uint64_t> hereDocumentEndAt(std::string_view text, uint64_t line_start, const HereDocument& document) {
    uint64_t at = line_start;
    while (document.tabs && at < text.size() && text[at] == '\t') ++at;
    while (document.indented && at < text.size() && isBlank(byteAt(text, at))) ++at;
    if (!text.substr(at).starts_with(document.delimiter)) return std::nullopt;
    const uint64_t end = at + document.delimiter.size();
    // `EOT;` ends after the 'T', while `EOTX` is a longer word and ends nothing.
    if (document.code_after) {
        if (end < text.size() && isWordByte(byteAt(text, end))) return std::nullopt;
        return end;
    }
    if (end == text.size() || text[end] == '\n') return end;
    // Returns the position after the CR, which is the line feed or the text's end, so that the CR
    // belongs to the delimiter's line.
    if (text[end] == '\r' && (end + 1 == text.size() || text[end + 1] == '\n')) return end + 1;
    return std::nullopt;
}

}  // namespace prask
