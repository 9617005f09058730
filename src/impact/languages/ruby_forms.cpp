#include "impact/languages/ruby_forms.h"

#include <optional>

#include "common/bytes.h"
#include "impact/languages/def_forms.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

size_t identifierEnd(std::string_view text, size_t at) {
    if (at >= text.size() || isAsciiDigit(byteAt(text, at))) return at;
    while (at < text.size() && isWordByte(byteAt(text, at))) ++at;
    return at;
}

// The text after `word` and the blanks that must follow it, when the text
// starts with that word; none otherwise.
std::optional<std::string_view> afterWord(std::string_view text, std::string_view word) {
    if (!text.starts_with(word) || text.size() == word.size() || !isBlank(byteAt(text, word.size()))) {
        return std::nullopt;
    }
    return text.substr(blanksEnd(text, word.size()));
}

// The last segment of the constant path at the text's start (`A::B::Name`).
std::string_view typeName(std::string_view text) {
    size_t at = 0;
    std::string_view last;
    for (;;) {
        const size_t end = identifierEnd(text, at);
        if (end == at) return last;
        last = text.substr(at, end - at);
        if (!text.substr(end).starts_with("::")) return last;
        at = end + 2;
    }
}

// `name = value` at the statement's start: no "==", "=~" or "=>".
bool assignsAtStart(std::string_view s, std::string_view name) {
    if (!s.starts_with(name) || identifierEnd(s, 0) != name.size()) return false;
    const size_t at = blanksEnd(s, name.size());
    if (at >= s.size() || s[at] != '=') return false;
    return at + 1 == s.size() || (s[at + 1] != '=' && s[at + 1] != '~' && s[at + 1] != '>');
}

// An assignment's operator at `at` (`=`, `+=`, `||=`), not a comparison or a key's `=>`.
bool assignsAt(std::string_view text, size_t at) {
    while (at < text.size() && std::string_view("+-*/%|&<>^").find(text[at]) != std::string_view::npos &&
           at + 1 < text.size() && text[at + 1] != ' ') {
        ++at;
    }
    if (at >= text.size() || text[at] != '=') return false;
    return at + 1 == text.size() || (text[at + 1] != '=' && text[at + 1] != '~' && text[at + 1] != '>');
}

// The words after which a name takes no argument: modifiers and the words of blocks.
bool isModifierWord(std::string_view word) {
    for (const std::string_view modifier :
         {"if", "unless", "while", "until", "and", "or", "then", "rescue", "end", "in"}) {
        if (word == modifier) return true;
    }
    return false;
}

}  // namespace

bool callsRubyMethod(std::string_view text, size_t at, size_t end) {
    if (at > 0 && (text[at - 1] == '@' || text[at - 1] == '$')) return false;
    if (at > 0 && text[at - 1] == ':' && (at < 2 || text[at - 2] != ':')) return false;  // a symbol
    if (end < text.size() && text[end] == ':' && (end + 1 == text.size() || text[end + 1] != ':')) return false;
    const size_t after = blanksEnd(text, end);
    if (assignsAt(text, after)) return false;
    size_t before = at;
    while (before > 0 && isBlank(byteAt(text, before - 1))) --before;
    if (before > 0 && text[before - 1] == '.') return before < 2 || text[before - 2] != '.';  // no range `a..b`
    if (before > 1 && text.substr(before - 2, 2) == "::") return true;
    if (after == end || after >= text.size()) return false;  // a bare name alone
    const char c = text[after];
    const size_t next = identifierEnd(text, after);
    if (next > after) return !isModifierWord(text.substr(after, next - after));
    if (c == '"' || c == '\'' || c == '[' || c == '@' || c == '$' || c == '{' || isAsciiDigit(byteAt(text, after))) {
        return true;
    }
    // A symbol, a splat, a block or a negative number: the operator's byte close to what follows.
    return (c == ':' || c == '*' || c == '&' || c == '-' || c == '!') && after + 1 < text.size() &&
           !isBlank(byteAt(text, after + 1)) && text[after + 1] != '=' && text[after + 1] != '\n';
}

bool continuesRubyName(std::string_view text, size_t end) {
    if (end >= text.size() || (text[end] != '?' && text[end] != '!')) return false;
    return end + 1 == text.size() || text[end + 1] != '=';
}

std::optional<DefinitionShape> rateRubyStatement(std::string_view statement, std::string_view name, bool) {
    const std::string_view s = skipDefVisibility(statement);
    if (std::optional<std::string_view> rest = afterWord(s, "def")) {
        // A closing '?', '!' or '=' is part of the name: `def clean` and
        // `def clean?` are two methods.
        const std::string_view method = defMethodName(*rest);
        return !method.empty() && method == name ? DefinitionShape{3, true, DefinitionForm::Function}
                                                 : DefinitionShape{};
    }
    for (std::string_view word : {"class", "module"}) {
        if (std::optional<std::string_view> rest = afterWord(s, word)) {
            return typeName(*rest) == name ? DefinitionShape{3, false, DefinitionForm::Type} : DefinitionShape{};
        }
    }
    // A constant is the class's or the file's; a lower-case name is a local
    // variable, a method's or the top level's, which no other method or file sees.
    if (!assignsAtStart(s, name) || !isAsciiUpper(byteAt(name, 0))) return DefinitionShape{};
    return DefinitionShape{3, false, DefinitionForm::Value};
}

}  // namespace prask
