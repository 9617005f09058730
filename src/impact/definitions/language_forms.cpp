#include "impact/definitions/language_forms.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/bytes.h"
#include "impact/definitions/type_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

size_t skipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && (isBlank(byteAt(s, i)) || s[i] == '\r' || s[i] == '\n')) ++i;
    return i;
}

bool startsWithWord(std::string_view s, size_t i, std::string_view word) {
    return s.substr(i).starts_with(word) && wordBytesEnd(s, i) == i + word.size();
}

// The position after the bracket that closes the one at `open` (nested
// brackets of its kind counted), or npos when it does not close.
size_t closeOf(std::string_view s, size_t open) {
    const char opener = s[open];
    const char closer = opener == '(' ? ')' : opener == '[' ? ']' : opener == '<' ? '>' : '}';
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == opener) ++depth;
        if (s[i] == closer && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

// The text after the name, from its first non-blank byte.
size_t tailOf(const NameAt& n) { return skipBlanks(n.statement, n.after()); }

// Whether only blanks, CRs and line feeds follow `i`.
bool endsAt(std::string_view s, size_t i) { return skipBlanks(s, i) == s.size(); }

// Words that lead statements of no declaration, though a word stands before a name and ';' after it.
constexpr std::array<std::string_view, 20> kNoDeclarationWords = {
    "extern", "return", "goto",   "typedef", "using", "package", "import", "friend",   "namespace", "delete",
    "throw",  "case",   "break",  "continue", "module", "export", "new",   "requires", "yield",     "else"};

// Words after which a list of types follows, none of them declared.
constexpr std::array<std::string_view, 4> kTypeListWords = {"throws", "extends", "implements", "permits"};
// Words that qualify a declaration but name no type: before a name they
// leave it the type (`volatile u_char PGCR;`).
constexpr std::array<std::string_view, 9> kQualifierWords = {"const",  "volatile", "static",   "extern",  "register",
                                                             "inline", "restrict", "__thread", "_Thread_local"};

// Whether the prefix holds words and all are qualifiers (none: the type may
// stand on the line above).
bool onlyQualifiers(std::string_view prefix) {
    bool words = false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!isWordByte(byteAt(prefix, i))) continue;
        const size_t end = wordBytesEnd(prefix, i);
        if (std::ranges::find(kQualifierWords, prefix.substr(i, end - i)) == kQualifierWords.end()) return false;
        words = true;
        i = end;
    }
    return words;
}

// `X.name` with X a chain of words and dots from the statement's start
// (`Foo.prototype.`, `module.exports.`), the name right after the last dot.
bool isMemberChain(std::string_view s, size_t at) {
    if (at < 2 || s[at - 1] != '.') return false;
    for (size_t i = 0; i + 1 < at; ++i) {
        const uint8_t b = byteAt(s, i);
        if (!isWordByte(b) && b != '$' && !(b == '.' && i > 0 && s[i - 1] != '.')) return false;
    }
    return isWordByte(byteAt(s, 0)) || s[0] == '$';
}

// The bytes a declaration's head may hold before its name: words, blanks,
// pointer and reference marks, scopes, type arguments, array brackets,
// annotations and attribute groups.
bool readsAsHead(std::string_view prefix) {
    return std::ranges::all_of(prefix, [](char c) {
        const uint8_t b = static_cast<uint8_t>(c);
        return isWordByte(b) || b >= 0x80 || std::strchr(" \t*&:<>,.[]()@?$", c) != nullptr;
    });
}

// Only a name or a member chain, blanks and a ';' aside: `f`, `lib.f;`.
bool isReference(std::string_view value) {
    size_t i = skipBlanks(value, 0);
    const size_t start = i;
    if (i < value.size() && value[i] >= '0' && value[i] <= '9') return false;
    while (i < value.size() && (isWordByte(byteAt(value, i)) || value[i] == '.' || value[i] == '$')) ++i;
    if (i == start) return false;
    i = skipBlanks(value, i);
    if (i < value.size() && value[i] == ';') ++i;
    return endsAt(value, i);
}

// `void 0` (a `;` after it allowed): the placeholder compiled modules give
// each export before its definition (`exports.f = void 0;` above `function
// f(`), no value of its own.
bool isPlaceholder(std::string_view value) {
    size_t at = skipBlanks(value, 0);
    if (!startsWithWord(value, at, "void")) return false;
    at = skipBlanks(value, wordBytesEnd(value, at));
    if (at >= value.size() || value[at] != '0') return false;
    at = skipBlanks(value, at + 1);
    if (at < value.size() && value[at] == ';') ++at;
    return endsAt(value, at);
}

// Whether one of the comma-separated names that start at `from` starts at
// `at` (`limit, floor ValueKind = 4, 1` leads with limit and floor).
bool isLeadingName(std::string_view s, size_t from, size_t at) {
    for (size_t i = skipBlanks(s, from);;) {
        const size_t end = wordBytesEnd(s, i);
        if (end == i) return false;
        if (i == at) return true;
        i = skipBlanks(s, end);
        if (i >= s.size() || s[i] != ',') return false;
        i = skipBlanks(s, i + 1);
    }
}

// `require('./x')`, perhaps with a member after it: another module's export.
bool isRequire(std::string_view value) {
    const size_t at = skipBlanks(value, 0);
    return startsWithWord(value, at, "require") &&
           value.substr(skipBlanks(value, wordBytesEnd(value, at))).starts_with('(');
}

}  // namespace

bool isMacroCasedWord(std::string_view word) {
    return word.starts_with("__") ||
           std::ranges::all_of(word, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

namespace {

// Whether a value is a function, as isFunctionValue tells, with no type
// annotation before it.
bool isFunctionText(std::string_view value) {
    size_t at = skipBlanks(value, 0);
    if (startsWithWord(value, at, "function") || startsWithWord(value, at, "async")) return true;
    // A generic arrow's type parameters: `<T,>(a: T) =>`.
    if (at < value.size() && value[at] == '<') {
        int depth = 0;
        size_t close = at;
        for (; close < value.size(); ++close) {
            if (value[close] == '<') ++depth;
            if (value[close] == '>' && value[close - 1] != '=' && --depth == 0) break;
        }
        if (close == value.size()) return false;
        at = skipBlanks(value, close + 1);
        if (at >= value.size() || value[at] != '(') return false;
    }
    size_t end = at;
    if (at < value.size() && value[at] == '(') {
        end = closeOf(value, at);
        if (end == std::string_view::npos) return false;
    } else {
        end = wordBytesEnd(value, at);
        if (end == at) return false;
    }
    std::string_view after = value.substr(skipBlanks(value, end));
    // A return type between the parameters and the arrow: `(x: T): x is U =>`.
    if (after.starts_with(':') && value[at] == '(') {
        int depth = 0;
        for (size_t i = 1; i + 1 < after.size(); ++i) {
            const char c = after[i];
            if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
            if ((c == ')' || c == ']' || c == '}' || (c == '>' && after[i - 1] != '=')) && depth > 0) --depth;
            if (c == ';' || (c == '=' && after[i + 1] != '>' && depth == 0)) return false;
            if (c == '=' && after[i + 1] == '>' && depth == 0) return true;
        }
        return false;
    }
    return after.starts_with("=>");
}

}  // namespace

bool isFunctionValue(std::string_view value) {
    if (isFunctionText(value)) return true;
    // A name's type before its value: `f: Handler = (x) =>`.
    const size_t assignment = findAssignment(value, {.angle_brackets = true, .stops_at_semicolon = true});
    return assignment != std::string_view::npos && isFunctionText(value.substr(assignment + 1));
}

std::optional<OwnForm> ownDefinitionForm(const NameAt& n, std::string_view group) {
    const std::string_view s = n.statement;
    const size_t tail = tailOf(n);
    const uint8_t c = tail < s.size() ? byteAt(s, tail) : 0;
    const std::string_view before = wordBefore(s, n.at);
    if (before == "function" && c == '(') return OwnForm::Function;
    if (n.language->expression_definitions && c == '=' && tail + 1 < s.size() && s[tail + 1] != '=' &&
        s[tail + 1] != '>' && isMemberChain(s, n.at)) {
        if (isFunctionValue(s.substr(tail + 1))) return OwnForm::Function;
        if (isPlaceholder(s.substr(tail + 1))) return std::nullopt;  // a member assigned, no definition
        // An export of a value; a name exported or another module's export
        // re-exported defines nothing here (`exports.f = f`, `exports.A = require('./a')`).
        if ((s.starts_with("module.exports.") || s.starts_with("exports.")) && !isReference(s.substr(tail + 1)) &&
            !isRequire(s.substr(tail + 1))) {
            return OwnForm::Line;
        }
    }
    // A variable declared without a value: `let config`, `var seen;`, the first of `let a, b`.
    if (n.language->expression_definitions && (before == "let" || before == "var") &&
        (c == 0 || c == ';' || c == ',')) {
        return OwnForm::Value;
    }
    // A named class expression: `module.exports = class Name extends Base {`.
    if (n.language->expression_definitions && before == "class" &&
        (c == '{' || startsWithWord(s, tail, "extends"))) {
        return OwnForm::Type;
    }
    if (n.language->type_word_defines && before == "type" && c != 0 && c != '.' && c != '(' && c != ';') {
        // Only modifiers before `type`: `pub`, `pub(crate)`, `export`, `declare`.
        size_t i = 0;
        for (;;) {
            i = skipBlanks(s, i);
            if (startsWithWord(s, i, "type")) break;
            if (startsWithWord(s, i, "export") || startsWithWord(s, i, "declare")) {
                i = wordBytesEnd(s, i);
            } else if (startsWithWord(s, i, "pub")) {
                i = skipBlanks(s, wordBytesEnd(s, i));
                if (i < s.size() && s[i] == '(') i = closeOf(s, i);
                if (i == std::string_view::npos) return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        if (skipBlanks(s, wordBytesEnd(s, i)) == n.at) return OwnForm::Type;
    }
    if (n.language->tuple_structs && before == "struct" && (c == '(' || c == ';' || c == '<')) {
        return OwnForm::Type;
    }
    // A grouped generic type names its parameters right after it: `testSigned[T Signed] struct{ f T }`.
    if (!group.empty() && isLeadingName(s, 0, n.at) &&
        (c == 0 || tail > n.after() || c == '=' || c == ',' || (group == "type" && c == '['))) {
        return group == "type" ? OwnForm::Type : OwnForm::Value;
    }
    // Go's `var name T`, `var a, b T = x, y`, `const n int = 1`: the names
    // after the word define, whatever the type's form (`[]string`,
    // `sync.Mutex`, `map[K]V`, `func(int) bool`, `chan<- int`).
    if (n.language->type_after_name && (startsWithWord(s, 0, "var") || startsWithWord(s, 0, "const")) &&
        isLeadingName(s, skipBlanks(s, wordBytesEnd(s, 0)), n.at)) {
        return OwnForm::Value;
    }
    return std::nullopt;
}

bool namesGroupedItemsType(const NameAt& n, std::string_view group) {
    return (group == "const" || group == "var" || group == "type") && !isLeadingName(n.statement, 0, n.at);
}

bool joinsLongerName(const NameAt& n) {
    if (!n.language->dollar_word_byte) return false;
    const std::string_view s = n.statement;
    return (n.at > 0 && s[n.at - 1] == '$') || (n.after() < s.size() && s[n.after()] == '$');
}

bool opensWithTypeList(std::string_view statement) {
    const std::string_view first = statement.substr(0, wordBytesEnd(statement, 0));
    return std::ranges::find(kTypeListWords, first) != kTypeListWords.end();
}

bool isGoDeclaredType(const NameAt& n, uint8_t words) {
    if (!n.language->type_after_name || words < 2) return false;
    return startsWithWord(n.statement, 0, "var") || startsWithWord(n.statement, 0, "const");
}

// Go: `func name(params) results` at file scope, with no body after it.
bool isBodilessFunction(const NameAt& n) {
    const std::string_view s = n.statement;
    if (!startsWithWord(s, 0, "func") || skipBlanks(s, 4) != n.at) return false;
    const size_t open = tailOf(n);
    if (open >= s.size() || s[open] != '(') return false;
    const size_t close = closeOf(s, open);
    if (close == std::string_view::npos) return false;
    return s.find_first_of("{=;", close) == std::string_view::npos;
}

bool isBodilessMethod(const NameAt& n) {
    if (n.language->bodiless_functions) return isBodilessFunction(n);
    if (!n.language->bodiless_methods) return false;
    const std::string_view s = n.statement;
    const size_t open = tailOf(n);
    if (open >= s.size() || s[open] != '(') return false;
    size_t i = closeOf(s, open);
    if (i == std::string_view::npos) return false;
    i = skipBlanks(s, i);
    if (startsWithWord(s, i, "throws")) {
        i = wordBytesEnd(s, i);
        while (i < s.size() && (isWordByte(byteAt(s, i)) || std::strchr(" \t\r\n,.<>", s[i]) != nullptr)) ++i;
    }
    return i < s.size() && s[i] == ';' && endsAt(s, i + 1);
}

bool isMethodSpec(const NameAt& n, std::string_view block_head) {
    if (!n.language->method_specs) return false;
    // The block is the interface's own: its head ends with the word, as a
    // literal's (`[]interface{}{`) does not.
    if (!block_head.ends_with("interface") ||
        (block_head.size() > 9 && isWordByte(byteAt(block_head, block_head.size() - 10)))) {
        return false;
    }
    const std::string_view s = n.statement;
    if (skipBlanks(s, 0) != n.at) return false;
    const size_t open = tailOf(n);
    if (open >= s.size() || s[open] != '(') return false;
    const size_t close = closeOf(s, open);
    return close != std::string_view::npos && s.find_first_of("=;:", close) == std::string_view::npos;
}

bool returnsFunctionPointer(const NameAt& n) {
    const std::string_view s = n.statement;
    size_t star = n.at;
    while (star > 0 && isBlank(byteAt(s, star - 1))) --star;
    if (star == 0 || s[star - 1] != '*') return false;
    size_t open = star - 1;
    while (open > 0 && isBlank(byteAt(s, open - 1))) --open;
    if (open == 0 || s[open - 1] != '(') return false;
    size_t i = tailOf(n);
    if (i >= s.size() || s[i] != '(') return false;
    i = closeOf(s, i);  // the name's parameters
    if (i == std::string_view::npos) return false;
    i = skipBlanks(s, i);
    if (i >= s.size() || s[i] != ')') return false;
    i = skipBlanks(s, i + 1);
    if (i >= s.size() || s[i] != '(') return false;
    i = closeOf(s, i);  // the pointed function's parameters
    if (i == std::string_view::npos) return false;
    i = skipBlanks(s, i);
    return i < s.size() && s[i] == '{';
}

uint8_t declaratorEnd(const NameAt& n) {
    if (!n.language->type_before_name) return 0;
    const std::string_view s = n.statement;
    const std::string_view first = s.substr(0, wordBytesEnd(s, 0));
    if (std::ranges::find(kNoDeclarationWords, first) != kNoDeclarationWords.end()) return 0;
    const std::string_view before = wordBefore(s, n.at);
    if (isTypeWord(before) || before == "union" || !readsAsHead(s.substr(0, n.at))) return 0;
    // A type that a signature's tail or a type's head names: `throws IOException;`.
    if (std::ranges::find(kTypeListWords, before) != kTypeListWords.end()) return 0;
    // After the name: array bounds, a bit-field's width, attributes, then ';'.
    size_t i = skipBlanks(s, n.after());
    while (i < s.size() && s[i] == '[') {
        i = closeOf(s, i);
        if (i == std::string_view::npos) return 0;
        i = skipBlanks(s, i);
    }
    if (n.language->bit_fields && i < s.size() && s[i] == ':') i = skipBlanks(s, wordBytesEnd(s, skipBlanks(s, i + 1)));
    // Attribute macros (C's `__initdata`, `____cacheline_aligned`); without
    // them (Java) an upper-case word there is the declarator of the name's
    // type (`static final MemberName ACCESSOR;`).
    while (n.language->attribute_macros && i < s.size() && isWordByte(byteAt(s, i))) {
        const size_t word = i;
        i = skipBlanks(s, wordBytesEnd(s, i));
        if (!isMacroCasedWord(s.substr(word, wordBytesEnd(s, word) - word)) || onlyQualifiers(s.substr(0, n.at))) {
            return 0;
        }
        if (i < s.size() && s[i] == '(') {
            i = closeOf(s, i);
            if (i == std::string_view::npos) return 0;
            i = skipBlanks(s, i);
        }
    }
    if (i < s.size() && s[i] == ';' && endsAt(s, i + 1)) return ';';
    return i < s.size() && s[i] == '=' && (i + 1 == s.size() || s[i + 1] != '=') ? '=' : 0;
}

bool isAttributeMacro(const NameAt& n) {
    if (!n.language->attribute_macros) return false;
    const std::string_view s = n.statement;
    const size_t open = tailOf(n);
    if (open >= s.size() || s[open] != '(') return false;
    size_t i = closeOf(s, open);
    if (i == std::string_view::npos) return false;
    int words = 0;
    for (i = skipBlanks(s, i); i < s.size(); i = skipBlanks(s, i)) {
        if (isWordByte(byteAt(s, i))) {
            i = wordBytesEnd(s, i);
            ++words;
        } else if (s[i] == '*' || s[i] == '&') {
            ++i;
        } else {
            break;
        }
    }
    return words >= 2 && i < s.size() && s[i] == '(';
}

bool isMatchArm(const NameAt& n) {
    if (!n.language->match_arms) return false;
    const std::string_view s = n.statement;
    const size_t open = tailOf(n);
    if (open >= s.size() || s[open] != '(') return false;
    const size_t close = closeOf(s, open);
    if (close == std::string_view::npos) return false;
    const size_t arrow = s.find("=>", close);
    return arrow != std::string_view::npos && s.find_first_of("{;", close) > arrow;
}

bool isResultType(const NameAt& n) {
    const std::string_view s = n.statement;
    size_t tail = tailOf(n);
    // The result's own type arguments: `) list[T] {`.
    if (tail < s.size() && s[tail] == '[') {
        const size_t close = closeOf(s, tail);
        if (close == std::string_view::npos) return false;
        tail = skipBlanks(s, close);
    }
    if (tail >= s.size() || s[tail] != '{') return false;
    // Back over what may stand before a result's name: pointers, slices,
    // arrays and a map's key (`*[]T`, `map[K]V`, `[4]byte`), a channel.
    size_t i = n.at;
    for (;;) {
        while (i > 0 && (isBlank(byteAt(s, i - 1)) || s[i - 1] == '*' || s[i - 1] == '&')) --i;
        if (i > 0 && s[i - 1] == ']') {
            int depth = 0;
            size_t open = i;
            do {
                --open;
                if (s[open] == ']') ++depth;
                if (s[open] == '[') --depth;
            } while (depth > 0 && open > 0);
            if (depth != 0) return false;
            i = open;
            if (s.substr(0, i).ends_with("map")) i -= 3;
        } else if (s.substr(0, i).ends_with("chan") && (i == 4 || !isWordByte(byteAt(s, i - 5)))) {
            i -= 4;
        } else if (s.substr(0, i).ends_with("<-")) {
            i -= 2;
        } else {
            break;
        }
    }
    return i > 0 && s[i - 1] == ')';
}

bool isKeyOrPredicate(const NameAt& n, std::string_view block_head) {
    const std::string_view s = n.statement;
    const size_t tail = tailOf(n);
    const bool key = tail < s.size() && s[tail] == ':' && (tail + 1 == s.size() || (s[tail + 1] != ':' && s[tail + 1] != '='));
    if (n.language->keys_define_nothing) return key;  // Go defines nothing with ':' but labels
    if (!n.language->type_predicates) return false;
    size_t before = n.at;
    while (before > 0 && isBlank(byteAt(s, before - 1))) --before;
    size_t word = before;
    while (word > 0 && isWordByte(byteAt(s, word - 1))) --word;
    if (s.substr(word, before - word) == "is") return true;
    // A line of a destructuring `const {` opens: its keys name what is taken apart.
    const size_t last_word = block_head.find_last_of(" \t");
    const std::string_view head_word = block_head.substr(last_word == std::string_view::npos ? 0 : last_word + 1);
    return key && (head_word == "const" || head_word == "let" || head_word == "var");
}

}  // namespace prask
