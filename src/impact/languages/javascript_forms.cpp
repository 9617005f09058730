#include "impact/languages/javascript_forms.h"

#include <algorithm>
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

namespace {

// The words that lead a chain naming a module's own object: a member of it is the module's.
constexpr std::array<std::string_view, 2> kModuleObjects = {"exports", "module"};
constexpr std::array<std::string_view, 4> kLocalDeclarers = {"const", "let", "var", "function"};

// After `name` at `at` of `head`: an assignment (`=`, `??=`, `||=`, `&&=`), no comparison.
bool assignsAfter(std::string_view head, size_t at) {
    at = blanksEnd(head, at);
    const std::string_view rest = head.substr(at);
    for (const std::string_view op : {"?\?=", "||=", "&&="}) {
        if (rest.starts_with(op)) return true;
    }
    return rest.starts_with('=') && !rest.starts_with("==") && !rest.starts_with("=>");
}

}  // namespace

std::string_view assignedMemberHolder(std::string_view head, std::string_view name) {
    head = trimBlanks(head);
    const std::optional<size_t> found = findWholeWordAt(head, name);
    if (!found || *found == 0 || head[*found - 1] != '.' || !assignsAfter(head, *found + name.size())) return {};
    // The chain before the name: words joined by '.', from the head's start.
    size_t end = *found - 1;
    std::string_view holder;
    size_t links = 0;
    for (;;) {
        size_t start = end;
        while (start > 0 && isIdentifierByte(byteAt(head, start - 1))) --start;
        if (start == end) return {};
        if (links++ == 0) holder = head.substr(start, end - start);
        if (start == 0) {
            const std::string_view first = head.substr(0, end);
            const bool module = std::ranges::find(kModuleObjects, first) != kModuleObjects.end();
            return links < 2 || module || holder == "prototype" ? std::string_view{} : holder;
        }
        if (head[start - 1] != '.') return {};
        end = start - 1;
    }
}

bool keptInFunction(std::string_view head, std::string_view name, std::string_view function_body,
                    std::span<const SpanClass> classes) {
    std::string_view s = trimBlanks(head);
    if (s.starts_with("async ")) s = trimBlanks(s.substr(6));
    const auto declarer = std::ranges::find_if(kLocalDeclarers, [s](std::string_view word) {
        return s.starts_with(word) && s.size() > word.size() && !isIdentifierByte(byteAt(s, word.size()));
    });
    if (declarer == kLocalDeclarers.end()) return false;
    s = trimBlanks(s.substr(declarer->size()));
    if (s.starts_with('*')) s = trimBlanks(s.substr(1));  // a generator's `function* name(`
    if (!s.starts_with(name) || (s.size() > name.size() && isIdentifierByte(byteAt(s, name.size())))) return false;
    const size_t declared = static_cast<size_t>(s.data() - function_body.data());
    const bool inside = s.data() >= function_body.data() && declared < function_body.size();
    for (size_t at = 0; at < function_body.size();) {
        const std::optional<size_t> hit = findWholeWordAt(function_body.substr(at), name);
        if (!hit) return true;
        const size_t begin = at + *hit;
        at = begin + name.size();
        if (begin > 0 && byteAt(function_body, begin - 1) == '$') continue;  // another name (`$check`)
        if (at < function_body.size() && byteAt(function_body, at) == '$') continue;
        if ((inside && begin == declared) || (begin < classes.size() && classes[begin] != SpanClass::Code)) continue;
        if (begin > 0 && function_body[begin - 1] == '.') continue;  // a member of another value (`a.check`)
        const size_t next = blanksEnd(function_body, at);
        if (next == function_body.size() || function_body[next] != '(') return false;
    }
    return true;
}

}  // namespace prask
