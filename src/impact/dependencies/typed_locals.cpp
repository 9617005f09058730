#include "impact/dependencies/typed_locals.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

// Words that lead a statement which declares nothing.
constexpr std::array<std::string_view, 22> kStatementWords = {
    "return", "goto",  "case",  "throw",    "delete",   "new",      "else",  "do",
    "sizeof", "typeof", "if",   "while",    "switch",   "yield",    "await", "co_return",
    "co_yield", "co_await", "break", "continue", "default", "assert"};

// Words whose parentheses may declare a variable.
constexpr std::array<std::string_view, 4> kConditionWords = {"for", "if", "while", "switch"};

size_t skip(std::string_view text, size_t i, std::string_view bytes) {
    while (i < text.size() && bytes.find(text[i]) != std::string_view::npos) ++i;
    return i;
}

bool startsName(std::string_view text, size_t i) {
    return i < text.size() && (isAsciiAlpha(byteAt(text, i)) || text[i] == '_');
}

// Past the type arguments that open at `i` ('<'), or npos when they never close.
size_t skipTypeArguments(std::string_view text, size_t i) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '<') ++depth;
        if (text[i] == '>' && --depth == 0) return i + 1;
        if (text[i] == ';' || text[i] == '=' || text[i] == '(') break;
    }
    return std::string_view::npos;
}

// Whether what stands at `i` ends a declarator: an initialiser, the end of
// the statement, an array's size, the next declarator, a range for's ':'.
bool endsDeclarator(std::string_view text, size_t i) {
    i = skip(text, i, " \t\r");
    if (i == text.size()) return true;
    const char c = text[i];
    if (c == '=') return i + 1 == text.size() || text[i + 1] != '=';
    if (c == ':') return i + 1 == text.size() || text[i + 1] != ':';
    return c == ';' || c == '[' || c == ',' || c == ')';
}

// Past the declarator's initialiser or size, up to the ',' that ends it at
// depth 0 (npos when the statement ends first).
size_t nextDeclarator(std::string_view text, size_t i) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (--depth < 0) return std::string_view::npos;
        }
        if (depth == 0 && c == ',') return i + 1;
        if (depth == 0 && c == ';') return std::string_view::npos;
    }
    return std::string_view::npos;
}

// The names of C++'s structured binding whose '[' stands at `open`:
// `auto [key, value] = pair;`, `for (const auto& [word, holds] : table)`.
// Whether they were bound.
Result<bool> addBindingNames(std::string_view line, size_t open, LocalNames& locals) {
    const size_t close = line.find(']', open);
    if (close == std::string_view::npos) return false;
    const size_t next = skip(line, close + 1, " \t");
    if (next == line.size() || std::string_view("=:{(").find(line[next]) == std::string_view::npos) return false;
    std::vector<std::string_view> names;
    for (size_t start = open + 1; start <= close;) {
        const size_t begin = skip(line, start, " \t");
        if (!startsName(line, begin)) return false;
        const size_t end = wordBytesEnd(line, begin);
        const size_t after = skip(line, end, " \t");
        if (after != close && line[after] != ',') return false;
        names.push_back(line.substr(begin, end - begin));
        start = after + 1;
    }
    try {
        for (const std::string_view name : names) locals.insert(name);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return true;
}

}  // namespace

Result<bool> addTypedLocals(std::string_view line, LocalNames& locals) {
    size_t i = skip(line, 0, " \t}");
    if (line.substr(i).starts_with("else") && wordBytesEnd(line, i) == i + 4) i = skip(line, i + 4, " \t");
    // A range for declares in its parentheses, a condition too (`if (bool decided = check())`),
    // where only an initialiser tells a declaration from a test (`if (a && b)`).
    bool condition = false;
    for (const std::string_view word : kConditionWords) {
        if (!line.substr(i).starts_with(word) || wordBytesEnd(line, i) != i + word.size()) continue;
        const size_t open = skip(line, i + word.size(), " \t");
        if (open < line.size() && line[open] == '(') i = open + 1;
        condition = word != "for";
        break;
    }
    // The type's words (qualifiers, a tag, a scoped name, type arguments) and
    // the declared name last, with pointer and reference marks between.
    size_t words = 0;
    std::string_view name;
    size_t after = i;
    for (;;) {
        i = skip(line, i, " \t*&");
        if (!startsName(line, i)) break;
        const size_t end = wordBytesEnd(line, i);
        const std::string_view word = line.substr(i, end - i);
        if (words == 0 && std::ranges::find(kStatementWords, word) != kStatementWords.end()) return false;
        ++words;
        name = word;
        i = after = end;
        if (line.substr(i).starts_with("::")) {
            --words;  // the scope and the name it qualifies are one word
            i += 2;
        } else if (i < line.size() && line[i] == '<') {
            i = skipTypeArguments(line, i);
            if (i == std::string_view::npos) return false;
        }
    }
    if (words >= 1 && name == "auto" && i < line.size() && line[i] == '[') return addBindingNames(line, i, locals);
    if (words < 2 || !endsDeclarator(line, after)) return false;
    if (condition) {
        const size_t next = skip(line, after, " \t");
        if (next == line.size() || line[next] != '=') return false;
    }
    try {
        locals.insert(name);
        // Further declarators after commas: `int a, *b = c, d[4];`.
        for (size_t next = nextDeclarator(line, after); next != std::string_view::npos;
             next = nextDeclarator(line, next)) {
            const size_t start = skip(line, next, " \t*&");
            if (!startsName(line, start)) break;
            const size_t end = wordBytesEnd(line, start);
            if (!endsDeclarator(line, end)) break;
            locals.insert(line.substr(start, end - start));
            next = end;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return true;
}

}  // namespace prask
