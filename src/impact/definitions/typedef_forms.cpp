#include "impact/definitions/typedef_forms.h"

#include "common/bytes.h"
#include "impact/definitions/language_forms.h"
#include "impact/definitions/type_words.h"

namespace prask {

namespace {

bool opensWithWord(std::string_view text, std::string_view word) {
    while (!text.empty() && isBlank(byteAt(text, 0))) text.remove_prefix(1);
    return text.starts_with(word) && (text.size() == word.size() || !isWordByte(byteAt(text, word.size())));
}

size_t nextNonBlank(std::string_view s, size_t i) {
    while (i < s.size() && (isBlank(byteAt(s, i)) || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

// The last byte before `at` that is no blank, or 0.
uint8_t byteBefore(std::string_view s, size_t at) {
    while (at > 0 && (isBlank(byteAt(s, at - 1)) || s[at - 1] == '\n' || s[at - 1] == '\r')) --at;
    return at > 0 ? byteAt(s, at - 1) : 0;
}

// Where the declarators start: after the `typedef` word, after the closing
// '}' of a typedef's body, or at once on a continued line.
size_t declaratorsStart(std::string_view s, const TypedefPlace& place) {
    if (opensWithWord(s, "typedef")) return s.find("typedef") + 7;
    if (s.starts_with('}') && opensWithWord(place.block_head, "typedef")) return 1;
    return place.continued ? 0 : std::string_view::npos;
}

// Whether the pointer marks before `at` open a declarator's own parentheses,
// `(*NAME)` or `(CALLBACK *NAME)` (a calling convention's macro between),
// not a parameter's type in a list (`(void *cookie)`).
bool opensPointerDeclarator(std::string_view s, size_t at) {
    while (at > 0 && (isBlank(byteAt(s, at - 1)) || s[at - 1] == '*' || s[at - 1] == '^' || s[at - 1] == '&')) --at;
    size_t word = at;
    while (word > 0 && isWordByte(byteAt(s, word - 1))) --word;
    if (word < at) {
        if (!isMacroCasedWord(s.substr(word, at - word))) return false;
        at = word;
        while (at > 0 && isBlank(byteAt(s, at - 1))) --at;
    }
    return at > 0 && s[at - 1] == '(';
}

}  // namespace

bool opensTypedef(std::string_view text, std::string_view block_head) {
    return opensWithWord(text, "typedef") || (text.starts_with('}') && opensWithWord(block_head, "typedef"));
}

bool isTypedefStatement(std::string_view statement, const TypedefPlace& place) {
    return declaratorsStart(statement, place) != std::string_view::npos;
}

bool isTypedefName(std::string_view s, size_t at, size_t size, const TypedefPlace& place) {
    const size_t start = declaratorsStart(s, place);
    if (start == std::string_view::npos || at < start) return false;
    // Depths of the bytes between the declarators' start and the name.
    int paren = 0;
    int brace = 0;
    int angle = 0;               // a template's arguments: `typedef Bar<size, E> Baz;`
    bool listed_after = false;  // a list closed before the name: it is a parameter's type
    for (size_t i = start; i < at; ++i) {
        switch (s[i]) {
            case '(': ++paren; break;
            case ')': listed_after = --paren == 0 || listed_after; break;
            case '<': ++angle; break;
            case '>': angle -= angle > 0 && s[i - 1] != '-'; break;
            case '{': ++brace; break;
            case '}': --brace; break;
            case ';': return false;  // the statement ended before the name
            default: break;
        }
    }
    if (brace != 0 || angle != 0) return false;  // a member of a body on the statement's line, a type argument
    const size_t next = nextNonBlank(s, at + size);
    const uint8_t c = next < s.size() ? byteAt(s, next) : 0;
    const uint8_t p = byteBefore(s, at);
    // `(*NAME)(args)`, and a function type's `(NAME)(args)`.
    // `(int64_t)` after `(*NAME)` is a parameter's type.
    if (paren > 0) {
        const bool pointer = (p == '*' || p == '^' || p == '&') && opensPointerDeclarator(s, at);
        return c == ')' && (pointer || (p == '(' && paren == 1 && !listed_after));
    }
    if (paren < 0) return false;
    // A continued line's first declarator has nothing before it.
    if (c == ';' || c == ',' || c == '[' || c == 0) {
        return (p != 0 || (place.continued && at == start)) && !isTagWord(wordBefore(s, at));
    }
    if (s.substr(next).starts_with("__attribute")) return true;
    if (c != '(') return false;
    // `typedef int NAME(args);` names a function type; in `typedef
    // __typeof__(x) NAME;` the word before the list is part of the type.
    const size_t inner = nextNonBlank(s, next + 1);
    if (inner < s.size() && (s[inner] == '*' || s[inner] == '^')) return false;
    // `typedef struct kobject *NAME(dev_t, int *);` returns a pointer.
    const std::string_view before = wordBefore(s, at);
    if (before.empty()) return p == '*';
    return before != "typedef" && !isTagWord(before);
}

bool isAliasDeclaration(std::string_view statement, size_t at, size_t size) {
    if (wordBefore(statement, at) != "using") return false;
    const size_t next = nextNonBlank(statement, at + size);
    return next < statement.size() && statement[next] == '=' &&
           (next + 1 == statement.size() || statement[next + 1] != '=');
}

}  // namespace prask
