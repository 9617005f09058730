#include "impact/dependencies/member_places.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "impact/definitions/body_statements.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"

namespace prask {
namespace {

// Whether one of the words of the head is a record's word; an initialiser
// (`static const struct ops x = {`) opens no record.
bool headsRecord(std::string_view head, const LanguageProfile& language) {
    if (head.find('=') != std::string_view::npos) return false;
    return anyAsciiWord(head, [&language](std::string_view word) {
        return std::ranges::find(language.record_heads, word) != language.record_heads.end();
    });
}

size_t indentOf(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && isBlank(byteAt(line, indent))) ++indent;
    return indent;
}

bool opensWith(std::string_view text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || !isWordByte(byteAt(text, word.size())));
}

// Whether the nearest line above indented less than the line at
// `line_start` opens a class, or a function (whose nested definitions are
// its own): Python's members.
bool inIndentedClassOrFunction(std::string_view masked, size_t line_start) {
    const size_t end = std::min(masked.find('\n', line_start), masked.size());
    const size_t indent = indentOf(masked.substr(line_start, end - line_start));
    if (indent == 0) return false;
    for (size_t start = line_start; start > 0;) {
        const size_t newline = start - 1;  // the line above ends here
        const size_t above = newline == 0 ? std::string_view::npos : masked.rfind('\n', newline - 1);
        const size_t from = above == std::string_view::npos ? 0 : above + 1;
        const std::string_view line = masked.substr(from, newline - from);
        start = from;
        // Only a statement's first line heads a block: not a blank one, nor
        // the end of a string or a list (`''')` of a masked text).
        const size_t own = indentOf(line);
        if (own >= indent || own == line.size() || !isWordByte(byteAt(line, own))) continue;
        const std::string_view text = line.substr(own);
        return opensWith(text, "class") || opensWith(text, "def") || opensWith(text, "async");
    }
    return false;
}

// Whether the statement is a method of an object literal that a variable
// holds (`export const objectTraps: ProxyHandler<S> = {` above `get(state,
// prop) {`): the literal's member, which only `objectTraps.get` reaches.
bool methodOfHeldLiteral(std::string_view statement, std::string_view block_head, std::string_view name) {
    if (!statement.starts_with(name) || !trimBlanks(statement.substr(name.size())).starts_with('(') ||
        !opensLiteral(block_head)) {
        return false;
    }
    std::string_view head = trimBlanks(block_head);
    if (opensWith(head, "export")) head = trimBlanks(head.substr(6));
    return opensWith(head, "const") || opensWith(head, "let") || opensWith(head, "var");
}

}  // namespace

bool bareNamesReachNoMembers(const LanguageProfile& language) { return !language.record_heads.empty(); }

bool declaresMember(std::string_view masked, size_t line_start, std::string_view block_head,
                    const LanguageProfile& language, std::string_view name) {
    if (!bareNamesReachNoMembers(language)) return false;
    const size_t end = std::min(masked.find('\n', line_start), masked.size());
    const std::string_view statement = trimBlanks(masked.substr(line_start, end - line_start));
    // A directive inside a record's body (`#define FLAG_S 2` under a field) defines at file scope.
    if (language.preprocessor && statement.starts_with('#')) return false;
    if (language.indented_members) return inIndentedClassOrFunction(masked, line_start);
    if (language.literal_methods && methodOfHeldLiteral(statement, block_head, name)) return true;
    if (language.receiver_methods && statement.starts_with("func") &&
        trimBlanks(statement.substr(4)).starts_with('(')) {
        return true;
    }
    if (const size_t brace = statement.find('{');
        brace != std::string_view::npos && headsRecord(statement.substr(0, brace), language) &&
        statement.substr(0, brace).find(name) == std::string_view::npos &&
        statement.find(name, brace) != std::string_view::npos) {
        return true;
    }
    // A block's closing line declares its own names (`} cfg_t;`).
    return !statement.starts_with('}') && headsRecord(block_head, language);
}

}  // namespace prask
