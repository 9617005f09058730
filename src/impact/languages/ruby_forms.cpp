#include "impact/languages/ruby_forms.h"

#include <optional>

#include "common/bytes.h"
#include "impact/languages/def_forms.h"

namespace prask {

namespace {

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return at;
}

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
    return text.substr(skipBlanks(text, word.size()));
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
    const size_t at = skipBlanks(s, name.size());
    if (at >= s.size() || s[at] != '=') return false;
    return at + 1 == s.size() || (s[at + 1] != '=' && s[at + 1] != '~' && s[at + 1] != '>');
}

}  // namespace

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
