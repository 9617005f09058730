#include "impact/definitions/enum_bodies.h"

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

// Whether the item that starts at `at` (a name) reads as an enumerator: what
// follows it ends the item, gives its value or opens its arguments or body.
bool endsItem(std::string_view s, size_t end) {
    while (end < s.size() && isWhitespace(byteAt(s, end))) ++end;
    if (end == s.size()) return true;
    const char c = s[end];
    if (c == '=') return end + 1 == s.size() || s[end + 1] != '=';
    return c == ',' || c == '}' || c == '(' || c == '{' || c == ';' || s.substr(end).starts_with("__attribute");
}

// Whether only blanks, or an item separator at depth 0, stand between
// `from` and the name: the name starts an item.
bool startsItem(std::string_view s, size_t from, size_t at, int depth) {
    int level = 0;
    size_t item = from;
    for (size_t i = from; i < at; ++i) {
        const char c = s[i];
        if (c == '(' || c == '[' || c == '{') ++level;
        if (c == ')' || c == ']' || c == '}') --level;
        if (level < 0) return false;
        if (level == 0 && c == ',') item = i + 1;
    }
    if (level != 0 || depth < 0) return false;
    for (size_t i = item; i < at; ++i) {
        if (!isWhitespace(byteAt(s, i))) return false;
    }
    return true;
}

}  // namespace

bool isEnumHead(std::string_view head) {
    const std::optional<size_t> found = findWholeWordAt(head, "enum");
    if (!found || head.find_first_of("()=", *found) != std::string_view::npos) return false;
    const size_t word = *found;
    // Outside parentheses: `f(enum e x)` heads a function's body.
    int depth = 0;
    for (size_t i = 0; i < word; ++i) depth += (head[i] == '(') - (head[i] == ')');
    return depth == 0;
}

bool isEnumerator(std::string_view s, size_t at, size_t size, std::string_view block_head) {
    if (!endsItem(s, at + size)) return false;
    if (isEnumHead(block_head) && startsItem(s, 0, at, 0)) return true;
    // `enum name { A, B = 2 };` on the statement's own line.
    const std::optional<size_t> found = findWholeWordAt(s.substr(0, at), "enum");
    if (!found) return false;
    const size_t word = *found;
    const size_t open = s.find('{', word);
    if (open == std::string_view::npos || open > at || !isEnumHead(s.substr(word, open - word))) return false;
    return startsItem(s, open + 1, at, 0);
}

}  // namespace prask
