#include "impact/languages/javascript_forms.h"

#include <array>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr std::array<std::string_view, 3> kDeclarationWords = {"const", "let", "var"};
constexpr std::array<std::string_view, 2> kModuleCalls = {"require(", "import("};

bool isIdentifierByte(uint8_t b) { return isWordByte(b) || b == '$'; }

// The pattern after a declaration word, `{ ... }` or `[ ... ]`, and the end of
// the statement's value after its '='; none when the statement is no
// destructuring declaration.
std::optional<std::string_view> patternOf(std::string_view s) {
    if (s.starts_with("export ")) s = trimBlanks(s.substr(7));
    bool declared = false;
    for (const std::string_view word : kDeclarationWords) {
        if (s.starts_with(word) && s.size() > word.size() && isBlank(byteAt(s, word.size()))) {
            s = trimBlanks(s.substr(word.size()));
            declared = true;
            break;
        }
    }
    if (!declared || (!s.starts_with('{') && !s.starts_with('['))) return std::nullopt;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{' || s[i] == '[' || s[i] == '(') ++depth;
        if ((s[i] == '}' || s[i] == ']' || s[i] == ')') && --depth == 0) {
            const std::string_view value = trimBlanks(s.substr(i + 1));
            if (!value.starts_with('=') || value.starts_with("==")) return std::nullopt;
            std::string_view source = trimBlanks(value.substr(1));
            if (source.starts_with("await ")) source = trimBlanks(source.substr(6));
            for (const std::string_view call : kModuleCalls) {
                if (source.starts_with(call)) return std::nullopt;
            }
            return s.substr(0, i + 1);
        }
    }
    return std::nullopt;
}

// Whether the pattern binds `name`: it stands after '{', '[', ',', ':' or
// `...`, and before ',', '}', ']' or a default's '='; a key's ':' follows a
// key, no binding.
bool bindsInPattern(std::string_view pattern, std::string_view name) {
    for (size_t at = pattern.find(name); at != std::string_view::npos; at = pattern.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isIdentifierByte(byteAt(pattern, at - 1))) ||
            (end < pattern.size() && isIdentifierByte(byteAt(pattern, end)))) {
            continue;
        }
        size_t before = at;
        while (before > 0 && isWhitespace(byteAt(pattern, before - 1))) --before;
        size_t after = end;
        while (after < pattern.size() && isWhitespace(byteAt(pattern, after))) ++after;
        const char p = before > 0 ? pattern[before - 1] : 0;
        const char c = after < pattern.size() ? pattern[after] : 0;
        const bool opens =
            p == '{' || p == '[' || p == ',' || p == ':' || (p == '.' && pattern.substr(0, before).ends_with("..."));
        const bool closes = c == ',' || c == '}' || c == ']' || (c == '=' && !pattern.substr(after).starts_with("=="));
        if (opens && closes) return true;
    }
    return false;
}

}  // namespace

std::optional<DefinitionShape> rateJavaScriptStatement(std::string_view statement, std::string_view name,
                                                       bool in_body) {
    if (in_body) return std::nullopt;
    const std::optional<std::string_view> pattern = patternOf(statement);
    if (!pattern || !bindsInPattern(*pattern, name)) return std::nullopt;
    return DefinitionShape{3, false, DefinitionForm::Value};
}

}  // namespace prask
