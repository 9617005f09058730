/*
 * Reads a PHP here-document's opener from left to right, refusing at the first byte that does not
 * fit, and accepts it only once hasClosingLine finds a line that ends the body.
 */
#include "impact/lexer/php_heredoc.h"

#include "common/bytes.h"

namespace prask {

std::optional<HereDocument> phpHereDocumentAt(std::string_view text, uint64_t position) {
    if (!text.substr(position).starts_with("<<<")) return std::nullopt;
    uint64_t at = position + 3;
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    const char quote = at < text.size() && (text[at] == '"' || text[at] == '\'') ? text[at] : '\0';
    if (quote != '\0') ++at;
    if (at >= text.size() || !(isAsciiAlpha(byteAt(text, at)) || text[at] == '_')) return std::nullopt;
    uint64_t end = at;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    HereDocument document{.delimiter = text.substr(at, end - at), .indented = true, .code_after = true};
    // `end++` steps past the closing quote, so the line-end checks below see the byte after it.
    if (quote != '\0' && (end >= text.size() || text[end++] != quote)) return std::nullopt;
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] != '\n') return std::nullopt;
    // Searching from the line feed itself lets a delimiter on the very next line close an empty
    // body.
    if (!hasClosingLine(text, end, document)) return std::nullopt;
    return document;
}

}  // namespace prask
