#include "impact/languages/kotlin_forms.h"

#include "common/bytes.h"

namespace prask {

namespace {

size_t skipBlanks(std::string_view s, size_t at) {
    while (at < s.size() && isBlank(byteAt(s, at))) ++at;
    return at;
}

size_t wordEnd(std::string_view s, size_t at) {
    while (at < s.size() && isWordByte(byteAt(s, at))) ++at;
    return at;
}

// Past the `<...>` that starts at `at` (type parameters or arguments,
// nested); npos when it stays open on the line.
size_t pastAngles(std::string_view s, size_t at) {
    int depth = 0;
    for (; at < s.size() && s[at] != '\n'; ++at) {
        if (s[at] == '<') ++depth;
        if (s[at] == '>' && --depth == 0) return at + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<DefinitionShape> rateKotlinStatement(std::string_view s, std::string_view name, bool /*in_body*/) {
    // The modifiers before `fun` are lower-case words (`private`, `inline`,
    // `suspend`, `override`, `external`, `operator`, ...).
    size_t at = 0;
    for (;;) {
        const size_t end = wordEnd(s, at);
        if (end == at) return std::nullopt;
        const std::string_view word = s.substr(at, end - at);
        for (char c : word) {
            if (c < 'a' || c > 'z') return std::nullopt;
        }
        if (end == s.size() || !isBlank(byteAt(s, end))) return std::nullopt;
        at = skipBlanks(s, end);
        if (word == "fun") break;
    }
    if (at < s.size() && s[at] == '<') {
        at = pastAngles(s, at);
        if (at == std::string_view::npos) return std::nullopt;
        at = skipBlanks(s, at);
    }
    // The receiver's type and the name: `Outer.Inner<T>?.name`, the name the
    // last word, right before its parameters.
    for (;;) {
        const size_t end = wordEnd(s, at);
        if (end == at || isAsciiDigit(byteAt(s, at))) return std::nullopt;
        size_t next = end;
        if (next < s.size() && s[next] == '<') {
            next = pastAngles(s, next);
            if (next == std::string_view::npos) return std::nullopt;
        }
        if (next < s.size() && s[next] == '?') ++next;
        if (next < s.size() && s[next] == '.') {
            at = next + 1;
            continue;
        }
        if (s.substr(at, end - at) != name || next != end) return std::nullopt;
        next = skipBlanks(s, end);
        if (next == s.size() || s[next] != '(') return std::nullopt;
        return DefinitionShape{3, true, DefinitionForm::Function};
    }
}

}  // namespace prask
