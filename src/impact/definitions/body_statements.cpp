/*
 * Judges from the text of a statement alone whether a name found in it is being declared or merely
 * used. keepsDefinition is the main test: it first looks at the leading word, then, inside a body,
 * at what stands before the name or, with no word before it, at what follows. The literal and
 * assignment tests stand apart from it and share only its small scanners. Nothing here keeps state
 * between calls, and the results depend only on the arguments.
 */
#include "impact/definitions/body_statements.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"

namespace prask {

namespace {

// Words that open a statement that declares nothing, anywhere.
constexpr std::array<std::string_view, 16> kStatementWords = {
    "if",    "else",   "while",  "for",   "switch", "do",        "return",   "goto",
    "throw", "delete", "sizeof", "yield", "await",  "co_return", "co_yield", "co_await"};

// ... and inside a body (elsewhere Swift's `case` declares an enum's case).
constexpr std::array<std::string_view, 8> kBodyStatementWords = {"case", "defer", "go",   "new",
                                                                  "typeof", "match", "loop", "unless"};

template <size_t N>
bool isOneOf(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

// Whether the bytes before a name read as a declaration's head: words (a
// type, qualifiers, declaration keywords), blanks, pointer and reference
// marks, scopes, type arguments, annotations, closed groups (attributes);
// no operator of an expression (`x ? NAME`, `a + NAME`).
bool readsAsDeclarationHead(std::string_view prefix) {
    // Bytes inside a group are not judged, but the group must close before the name. `const int *`
    // passes, `a + ` fails at the plus, and `f(a, ` fails because depth is still 1 at the end, the
    // name being an argument.
    int depth = 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const uint8_t b = byteAt(prefix, i);
        if (b == '(' || b == '[') {
            ++depth;
        } else if (b == ')' || b == ']') {
            if (--depth < 0) return false;
        } else if (depth == 0 && !isWordByte(b) && b < 0x80 &&
                   std::string_view(" \t*&:<>.@~").find(static_cast<char>(b)) == std::string_view::npos) {
            return false;
        }
    }
    return depth == 0;
}

// Takes the whole run of word bytes, so `iffy` is not mistaken for `if`. A statement that opens
// with another byte gives an empty word, which matches neither word list.
std::string_view firstWord(std::string_view s) {
    size_t end = 0;
    while (end < s.size() && isWordByte(byteAt(s, end))) ++end;
    return s.substr(0, end);
}

// Returns s.size() when only space is left, so callers check the bound before indexing; substr at
// that position is still valid and gives an empty view.
size_t skipSpace(std::string_view s, size_t i) {
    while (i < s.size() && (isBlank(byteAt(s, i)) || s[i] == '\r' || s[i] == '\n')) ++i;
    return i;
}

// `name(args) {`: the list closes and a brace opens the method's body.
bool headsMethod(std::string_view s, size_t open) {
    // `open` must be the index of the '(', so that depth is 1 before the first ')' is met. For
    // `get(k) {` the list closes at 5 and the brace is found at 7.
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) {
            const size_t next = skipSpace(s, i + 1);
            return next < s.size() && s[next] == '{';
        }
    }
    return false;
}

// `name: function (`, `name: async (x) =>`, `name: (x) =>`: a key whose value
// is a function.
bool keysFunction(std::string_view s, size_t colon) {
    const std::string_view value = s.substr(skipSpace(s, colon + 1));
    return value.starts_with("function") || value.starts_with("async") ||
           (value.starts_with('(') && value.find("=>") != std::string_view::npos);
}

}  // namespace

bool opensLiteral(std::string_view head) {
    while (!head.empty() && (isBlank(byteAt(head, head.size() - 1)) || head.back() == '\n' || head.back() == '\r')) {
        head.remove_suffix(1);
    }
    // This has to come before the '=' search below: `x = function () ` has a top-level '=' and
    // would otherwise pass for a literal, though its brace opens a body.
    if (head.empty() || head.find("=>") != std::string_view::npos || head.find("function") != std::string_view::npos) {
        return false;
    }
    const char last = head.back();
    if (last == '(' || last == ',' || last == ':' || last == '[' || last == '=' || head.ends_with("return")) return true;
    int depth = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        // An '=' within brackets is a default argument or the like: `void f(int a = 1)` still
        // heads a body, while `var m = map[K]V` does not.
        if (c != '=' || depth != 0) continue;
        const char before = i > 0 ? head[i - 1] : '\0';
        const char after = i + 1 < head.size() ? head[i + 1] : '\0';
        if (after != '=' && after != '>' && before != '=' && before != '!' && before != '<' && before != '>') return true;
    }
    return false;
}

bool startsWithName(std::string_view s, std::string_view name) {
    const size_t at = skipSpace(s, 0);
    return s.substr(at, name.size()) == name && !(at + name.size() < s.size() && isWordByte(byteAt(s, at + name.size())));
}

bool assignsName(std::string_view s, std::string_view name) {
    if (!startsWithName(s, name)) return false;
    size_t next = skipSpace(s, skipSpace(s, 0) + name.size());
    // Steps over one operator byte, so `x |= f` and `x = f` meet the same '=' test, which turns
    // down `x == f`.
    if (next < s.size() && std::string_view("+-*/%&|^").find(s[next]) != std::string_view::npos) ++next;
    return next < s.size() && s[next] == '=' && (next + 1 == s.size() || (s[next + 1] != '=' && s[next + 1] != '>'));
}

bool isLiteralKey(std::string_view s, std::string_view name) {
    if (!startsWithName(s, name)) return false;
    const size_t at = skipSpace(s, 0);
    const size_t next = skipSpace(s, at + name.size());
    if (next >= s.size()) return false;
    if (s[next] == ':') return (next + 1 == s.size() || s[next + 1] != ':') && !keysFunction(s, next);
    return s[next] == '=' && (next + 1 == s.size() || (s[next + 1] != '=' && s[next + 1] != '>'));
}

bool keepsDefinition(const BodyOccurrence& o, bool in_body) {
    const std::string_view first = firstWord(o.statement);
    if (isOneOf(kStatementWords, first)) return false;
    if (!in_body) return true;
    if (isOneOf(kBodyStatementWords, first) || o.parenthesised) return false;
    // With a word before the name, the prefix alone decides, and what follows the name is not
    // read.
    if (o.words > 0) return readsAsDeclarationHead(o.statement.substr(0, o.at));
    const size_t next = skipSpace(o.statement, o.at + o.size);
    const char c = next < o.statement.size() ? o.statement[next] : '\0';
    if (c == ':' && next + 1 < o.statement.size() && o.statement[next + 1] == '=') return true;  // Go's `x := f()`
    if (!o.language->literal_methods) return false;
    if (c == '(') return headsMethod(o.statement, next);
    return c == ':' && keysFunction(o.statement, next);
}

}  // namespace prask
