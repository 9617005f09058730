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

// Past the ')' that closes the '(' at `at`, over lines; npos when it stays open.
size_t pastParentheses(std::string_view s, size_t at) {
    int depth = 0;
    for (; at < s.size(); ++at) {
        if (s[at] == '(') ++depth;
        if (s[at] == ')' && --depth == 0) return at + 1;
    }
    return std::string_view::npos;
}


// A primary constructor's property (`class Log(val path: String, private
// var size: Int) {`): the name after a `val` or `var` of the class head's
// parameter list, at its first level, before its ':'.
bool constructorProperty(std::string_view s, size_t open, std::string_view name) {
    int depth = 0;
    for (size_t at = open; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '(' || c == '[' || c == '<') ++depth;
        if (c == ')' || c == ']' || (c == '>' && s[at - 1] != '-')) --depth;
        if (depth == 0) return false;
        if (depth != 1 || !isWordByte(byteAt(s, at)) || (at > 0 && isWordByte(byteAt(s, at - 1)))) continue;
        const size_t end = wordEnd(s, at);
        const std::string_view word = s.substr(at, end - at);
        if (word != "val" && word != "var") continue;
        const size_t start = skipBlanks(s, end);
        const size_t name_end = wordEnd(s, start);
        if (s.substr(start, name_end - start) == name && skipBlanks(s, name_end) < s.size() &&
            s[skipBlanks(s, name_end)] == ':') {
            return true;
        }
    }
    return false;
}

// Where the parameters of a class head open (`data class Point(`, `class
// A<T> @Inject constructor(`); npos for any other statement.
size_t classParameters(std::string_view s) {
    const size_t word = s.find("class ");
    if (word == std::string_view::npos || (word > 0 && isWordByte(byteAt(s, word - 1)))) return std::string_view::npos;
    const size_t open = s.find('(', word);
    const size_t line_end = s.find('\n', word);
    if (open == std::string_view::npos || open > line_end) return std::string_view::npos;
    // Only modifiers before the class word (`private data class`).
    for (size_t at = 0; at < word; ++at) {
        const uint8_t b = byteAt(s, at);
        if (!isBlank(b) && (b < 'a' || b > 'z')) return std::string_view::npos;
    }
    return open;
}

// Past the annotations that lead the text at `at` (`@Test`, `@JvmStatic`,
// `@Suppress("UNCHECKED_CAST")`) and the blanks after them.
size_t pastAnnotations(std::string_view s, size_t at) {
    while (at < s.size() && s[at] == '@') {
        size_t end = at + 1;
        while (end < s.size() && (isWordByte(byteAt(s, end)) || s[end] == '.' || s[end] == ':')) ++end;
        if (end == at + 1) return at;
        if (end < s.size() && s[end] == '(') {
            end = pastParentheses(s, end);
            if (end == std::string_view::npos) return at;
        }
        at = skipBlanks(s, end);
    }
    return at;
}

}  // namespace

bool callsWithTrailingBlock(std::string_view s, std::string_view name) {
    if (!s.starts_with(name)) return false;
    const size_t open = skipBlanks(s, name.size());
    if (open < s.size() && s[open] == '{') return true;
    if (open == s.size() || s[open] != '(') return false;
    const size_t close = pastParentheses(s, open);
    if (close == std::string_view::npos) return false;
    const size_t next = skipBlanks(s, close);
    return s.find('{', close) != std::string_view::npos || s.substr(next).starts_with("->");
}

std::optional<DefinitionShape> rateKotlinStatement(std::string_view s, std::string_view name, bool /*in_body*/) {
    if (callsWithTrailingBlock(s, name)) return DefinitionShape{};
    if (const size_t open = classParameters(s); open != std::string_view::npos && constructorProperty(s, open, name)) {
        return DefinitionShape{2, false, DefinitionForm::Value};
    }
    // Annotations (`@Test`, `@Suppress("x")`) and then modifiers, lower-case
    // words (`private`, `inline`, `suspend`, `override`, `data`, ...), before
    // `fun` or a type's word.
    size_t at = pastAnnotations(s, 0);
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
        // A type's head with no body or a body below (`class AnnotatedClass`,
        // `data class Run(val v: Int)`, `object EmptySet : Set<Nothing> {`).
        if (word == "class" || word == "object" || word == "interface") {
            const size_t name_end = wordEnd(s, at);
            if (s.substr(at, name_end - at) != name) return std::nullopt;
            if (name_end < s.size() && std::string_view(" \t\r\n<(:{").find(s[name_end]) == std::string_view::npos) {
                return std::nullopt;
            }
            return DefinitionShape{3, false, DefinitionForm::Type};
        }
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
