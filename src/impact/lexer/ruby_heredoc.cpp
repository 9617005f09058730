/*
 * Reads a Ruby here-document's opener, in which no blank may stand, leaves the rest of its line
 * unread, and relies on hasClosingLine to confirm that the body ends.
 */
#include "impact/lexer/ruby_heredoc.h"

#include "common/bytes.h"

namespace prask {

std::optional<HereDocument> rubyHereDocumentAt(std::string_view text, uint64_t position) {
    if (!text.substr(position).starts_with("<<")) return std::nullopt;
    uint64_t at = position + 2;
    HereDocument document;
    if (at < text.size() && (text[at] == '~' || text[at] == '-')) {
        document.indented = true;
        ++at;
    }
    if (at >= text.size()) return std::nullopt;
    const char quote = text[at] == '"' || text[at] == '\'' || text[at] == '`' ? text[at] : '\0';
    if (quote != '\0') ++at;
    // This holds after a quote too: `<<~'eos'` opens none.
    if (at >= text.size() || !(isAsciiUpper(byteAt(text, at)) || text[at] == '_')) return std::nullopt;
    uint64_t end = at;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    document.delimiter = text.substr(at, end - at);
    if (quote != '\0' && (end >= text.size() || text[end] != quote)) return std::nullopt;
    // In `puts(<<~EOS.strip, x)` `end` is at the '.'; the search for a closing line starts only at
    // the line feed, so nothing on the opening line can count as one.
    const size_t line_end = text.find('\n', end);
    if (line_end == std::string_view::npos) return std::nullopt;
    if (!hasClosingLine(text, line_end, document)) return std::nullopt;
    return document;
}

}  // namespace prask
