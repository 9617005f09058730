/*
 * Decides from the first words of a shell statement whether it defines a given name, and from the
 * bytes around a name whether it is called as a command. The helpers share one notion of a word,
 * which '-', '.' and ':' do not end. rateShellStatement tries functions, then aliases, then
 * assignments, with the in_body test before the last so that a function's variables are not rated.
 * callsShellCommand builds on startsShellCommand and adds the words and the `!` that may precede a
 * command.
 */
#include "impact/languages/shell_forms.h"

#include <array>
#include <optional>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

// Words that declare the variables after them; their options (`-a`, `-gr`)
// may stand between.
constexpr std::array<std::string_view, 5> kDeclarationWords = {"export", "readonly", "declare", "typeset", "local"};

// A byte that ends a command's first word.
constexpr bool endsWord(uint8_t b) {
    return isBlank(b) || b == '\r' || b == '\n' || b == '(' || b == ')' || b == '{' || b == '}' || b == ';' ||
           b == '|' || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'' || b == '`' || b == '$' || b == '=';
}

size_t wordEnd(std::string_view text, size_t at) {
    while (at < text.size() && !endsWord(byteAt(text, at))) ++at;
    return at;
}

// The text after `word` and its blanks, when the text starts with that word.
std::optional<std::string_view> afterWord(std::string_view text, std::string_view word) {
    // The blank test rejects longer words, so `functional x` does not pass for `function`; a word
    // with nothing after it yields none.
    if (!text.starts_with(word) || text.size() == word.size() || !isBlank(byteAt(text, word.size()))) {
        return std::nullopt;
    }
    return text.substr(blanksEnd(text, word.size()));
}

bool endsWithWord(std::string_view text, std::string_view word) {
    if (!text.ends_with(word)) return false;
    // The byte before the match must not be a word byte: `undo` does not end with the word `do`.
    return text.size() == word.size() || !isWordByte(byteAt(text, text.size() - word.size() - 1));
}

// `()` with blanks allowed inside and before it, from `at`.
bool emptyParensAt(std::string_view text, size_t at) {
    at = blanksEnd(text, at);
    if (at >= text.size() || text[at] != '(') return false;
    at = blanksEnd(text, at + 1);
    return at < text.size() && text[at] == ')';
}

// The variable `NAME=` or `NAME+=` at the text's start (`NAME[i]=` too).
std::string_view assignedName(std::string_view text) {
    const size_t end = wordEnd(text, 0);
    if (end == 0 || isAsciiDigit(byteAt(text, 0))) return {};
    std::string_view rest = text.substr(end);
    if (rest.starts_with('[')) rest = rest.substr(std::min(rest.find(']'), rest.size() - 1) + 1);
    if (rest.starts_with("+=")) rest.remove_prefix(1);
    if (!rest.starts_with('=')) return {};
    const std::string_view word = text.substr(0, end);
    // wordEnd lets more bytes through than a variable's name may hold, so `a-b=1` gets this far
    // and names nothing.
    for (uint8_t b : word) {
        if (!isWordByte(b)) return {};
    }
    return word;
}

}  // namespace

std::optional<DefinitionShape> rateShellStatement(std::string_view s, std::string_view name, bool in_body) {
    constexpr DefinitionShape kFunction{3, true, DefinitionForm::Function};
    if (std::optional<std::string_view> rest = afterWord(s, "function")) {
        const size_t end = wordEnd(*rest, 0);
        return rest->substr(0, end) == name ? kFunction : DefinitionShape{};
    }
    const size_t end = wordEnd(s, 0);
    if (s.substr(0, end) == name && emptyParensAt(s, end)) return kFunction;
    // An alias is read before the in_body test, so one set inside a function is rated too.
    if (std::optional<std::string_view> rest = afterWord(s, "alias")) {
        return assignedName(*rest) == name ? DefinitionShape{3, false, DefinitionForm::Function} : DefinitionShape{};
    }
    // A function's variables are its own, `local` or not.
    if (in_body) return DefinitionShape{};
    std::string_view assignment = s;
    bool declared = false;
    for (std::string_view word : kDeclarationWords) {
        if (std::optional<std::string_view> rest = afterWord(s, word)) {
            if (word == "local") return DefinitionShape{};
            assignment = *rest;
            declared = true;
            // Each pass drops one option and the blanks behind it: in `-a NAME=x` the word ends at
            // 2 and the blanks at 3, leaving `NAME=x`.
            while (assignment.starts_with('-')) {
                assignment = assignment.substr(blanksEnd(assignment, wordEnd(assignment, 0)));
            }
            break;
        }
    }
    if (assignedName(assignment) != name) return DefinitionShape{};
    // `export X=1` rates 3, a bare `X=1` rates 1.
    return DefinitionShape{static_cast<DefinitionRating>(declared ? 3 : 1), false, DefinitionForm::Value};
}

bool startsShellCommand(std::string_view text, size_t at) {
    while (at > 0 && isBlank(byteAt(text, at - 1))) --at;
    if (at == 0 || std::string_view("\n;|&(`{").find(text[at - 1]) != std::string_view::npos) return true;
    const std::string_view before = text.substr(0, at);
    return endsWithWord(before, "then") || endsWithWord(before, "do") || endsWithWord(before, "else");
}

bool callsShellCommand(std::string_view text, size_t at, size_t end) {
    // `name=x`, `name(` and `name-x` fail here; a name that ends the text passes.
    if (end < text.size() && std::string_view(" \t\r\n;&|)<>`").find(text[end]) == std::string_view::npos) return false;
    if (startsShellCommand(text, at)) return true;
    size_t before = at;
    while (before > 0 && isBlank(byteAt(text, before - 1))) --before;
    // The `!` must stand alone, as in `! name`; the one in `$! name` does not count.
    if (before > 0 && text[before - 1] == '!' && (before == 1 || isWhitespace(byteAt(text, before - 2)))) return true;
    const std::string_view head = text.substr(0, before);
    // The word must stand directly before the name: in `command -v name` the head ends with `-v`,
    // so that is no call.
    for (const std::string_view word : {"if", "elif", "while", "until", "time", "exec", "command", "builtin"}) {
        if (endsWithWord(head, word)) return true;
    }
    return false;
}

bool headsShellFunction(std::string_view s) {
    if (std::optional<std::string_view> rest = afterWord(s, "function")) return wordEnd(*rest, 0) > 0;
    const size_t end = wordEnd(s, 0);
    return end > 0 && emptyParensAt(s, end);
}

}  // namespace prask
