/*
 * Answers yes-or-no questions about how one statement or line of source text uses a given name: as
 * a typed variable, a function pointer, a field, a literal's key, a macro's argument, a module.
 * Many of the tests find the first whole-word occurrence of the name, then judge the text before
 * and after it, and a name that is not found gives false. The typed forms share `isTypedPrefix`
 * for what stands before the name; `declaresTypedName` tries the pointer and list forms first, and
 * `declaresValueOnly` narrows its answer. The functions keep no state between calls.
 */
#include "impact/dependencies/declared_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/body_statements.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// Words that make a typed line no definition of the name after them, beyond
// the statement words that no declaration's prefix holds.
constexpr std::array<std::string_view, 19> kNoDefinitionWords = {
    "extern", "goto",    "delete",  "sizeof",     "typedef",    "using",  "friend",   "import",   "package", "namespace",
    "operator", "co_return", "throws", "extends", "implements", "instanceof", "assert", "break", "continue"};

// The words that declare what a `name::` path reaches into.
constexpr std::array<std::string_view, 10> kScopeWords = {"mod",   "enum",   "type",      "class",     "trait",
                                                          "union", "struct", "module",    "interface", "namespace"};

// Type words, qualifiers, `::`, pointer and reference marks, type arguments
// and array brackets, with at least one word that no declaration keyword is.
bool isTypedPrefix(std::string_view prefix) {
    // `angles` is the depth of open '<'. `typed` turns true at the first word that is no
    // declaration keyword, so a prefix of declaration keywords alone is turned down at the end.
    size_t angles = 0;
    bool typed = false;
    for (size_t i = 0; i < prefix.size();) {
        const uint8_t b = byteAt(prefix, i);
        if (isWordByte(b)) {
            size_t end = i;
            while (end < prefix.size() && isWordByte(byteAt(prefix, end))) ++end;
            const std::string_view word = prefix.substr(i, end - i);
            // A number may be a type argument (`std::array<int, 4>`), but outside the angles it
            // makes the text an expression.
            if (isAsciiDigit(b) && angles == 0) return false;
            if (std::ranges::find(kNoDefinitionWords, word) != kNoDefinitionWords.end()) return false;
            typed = typed || !isDeclarationKeyword(word);
            i = end;
            continue;
        }
        if (b == '<') {
            ++angles;
        } else if (b == '>') {
            // A '>' that closes nothing is an operator, so the text is no type.
            if (angles == 0) return false;
            --angles;
        } else if (b == ',' || b == '.' || b == '?') {
            // A comma passes only between type arguments; '.' and '?' pass at any depth, for
            // `java.util.Map` and `Map<?, V>`.
            if (angles == 0 && b == ',') return false;
        } else if (!isBlank(b) && b != '*' && b != '&' && b != ':' && b != '[' && b != ']') {
            return false;
        }
        ++i;
    }
    // An open '<' left over, as in `i < n`, is a comparison and no type arguments.
    return angles == 0 && typed;
}

}  // namespace

// Walks outward from the name: back over '*' and '(' to the return type, then forward over ')' and
// the parameter list to the mark that ends the declarator. Each step that does not match gives
// false.
bool declaresFunctionPointer(std::string_view statement, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    if (!at) return false;
    // Back over `(*`, blanks between.
    size_t open = *at;
    while (open > 0 && isBlank(byteAt(statement, open - 1))) --open;
    if (open == 0 || statement[open - 1] != '*') return false;
    --open;
    while (open > 0 && isBlank(byteAt(statement, open - 1))) --open;
    if (open == 0 || statement[open - 1] != '(') return false;
    // `open` is the offset just past the '(', so one less leaves the bracket out: in `static void
    // (*plugin_func)` it is 13, and the prefix is the 12 bytes `static void ` before trimming.
    const std::string_view prefix = trimBlanks(statement.substr(0, open - 1));
    if (prefix.empty() || !isTypedPrefix(prefix) || !mayPrecedeDefinition(prefix)) return false;
    // Then `)` and the parameter list, and the declaration's end or its value.
    std::string_view rest = trimBlanks(statement.substr(*at + name.size()));
    // The ')' has to follow the name itself, so an array of pointers, `(*table[4])(void)`, does
    // not match.
    if (!rest.starts_with(')')) return false;
    rest = trimBlanks(rest.substr(1));
    if (!rest.starts_with('(')) return false;
    size_t close = 0;
    // Counting the depth keeps a callback among the parameters, `(int (*cb)(int), void *)`, from
    // ending the list at its first ')'.
    for (int depth = 0; close < rest.size(); ++close) {
        if (rest[close] == '(') ++depth;
        if (rest[close] == ')' && --depth == 0) break;
    }
    // The loop ran out of text: the list does not close within the statement.
    if (close == rest.size()) return false;
    rest = trimBlanks(rest.substr(close + 1));
    return rest.starts_with(';') || rest.starts_with(',') || (rest.starts_with('=') && !rest.starts_with("=="));
}

// Finds the commas at the statement's own level before the name, then checks that the first
// declarator of the list follows a type. That type holds for the later names too, which have none
// written beside them.
bool declaresListedName(std::string_view statement, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    if (!at) return false;
    // The name follows a ',' of the statement's own level, and the first declarator follows a type.
    size_t first_comma = std::string_view::npos;
    // The '=' of the first declarator, if it has one. Once the first comma is seen no other '=' is
    // recorded, since it would belong to a later declarator.
    size_t first_equals = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < *at; ++i) {
        const char c = statement[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        // A negative depth means that the text closes a bracket it never opened, so it starts in
        // the middle of some list.
        if ((c == ')' || c == ']' || c == '}') && --depth < 0) return false;
        if (depth > 0) continue;
        if (c == ';') return false;
        if (c == ',' && first_comma == std::string_view::npos) first_comma = i;
        if (c == '=' && first_comma == std::string_view::npos) first_equals = std::min(first_equals, i);
    }
    // A depth above zero puts the name inside brackets, as `b` in `int a = f(x, b);`. The comma
    // must also stand directly before the name, or the name is part of a value.
    if (depth != 0 || first_comma == std::string_view::npos ||
        !trimBlanks(statement.substr(0, *at)).ends_with(',')) {
        return false;
    }
    // Cuts at whichever comes first; an absent '=' is npos and loses to the comma. `static const
    // float one=1.0, two=2.0;` gives `static const float one`, from which the name `one` is then
    // taken off.
    const std::string_view first = trimBlanks(statement.substr(0, std::min(first_comma, first_equals)));
    size_t word = first.size();
    while (word > 0 && isWordByte(byteAt(first, word - 1))) --word;
    if (word == first.size()) return false;
    const std::string_view prefix = trimBlanks(first.substr(0, word));
    // Without a type the commas only join expressions: `a = 1, b = 2;` leaves an empty prefix.
    // `std::map<int, foo> x;` leaves `std::map<` for `foo`, whose open '<' fails the type test.
    if (prefix.empty() || !isTypedPrefix(prefix) || !mayPrecedeDefinition(prefix)) return false;
    std::string_view rest = trimBlanks(statement.substr(*at + name.size()));
    while (rest.starts_with('[')) {  // array bounds
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        rest = trimBlanks(rest.substr(close + 1));
    }
    return rest.starts_with(';') || rest.starts_with(',') || (rest.starts_with('=') && !rest.starts_with("=="));
}

// The plain form is tried last: the prefix must read as a type, and after any array bounds a ';',
// ',' or single '=' must follow. A '(' there gives false, which keeps functions out.
bool declaresTypedName(std::string_view statement, std::string_view name) {
    if (declaresFunctionPointer(statement, name) || declaresListedName(statement, name)) return true;
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    if (!at) return false;
    const std::string_view prefix = trimBlanks(statement.substr(0, *at));
    if (prefix.empty() || !isTypedPrefix(prefix) || !mayPrecedeDefinition(prefix)) return false;
    size_t next = *at + name.size();
    auto skipBlanks = [&] {
        while (next < statement.size() && isLineSpace(byteAt(statement, next))) ++next;
    };
    skipBlanks();
    while (next < statement.size() && statement[next] == '[') {  // array bounds
        const size_t close = statement.find(']', next);
        if (close == std::string_view::npos) return false;
        next = close + 1;
        skipBlanks();
    }
    // Nothing after the name means no mark that ends a declarator, so the statement does not
    // count.
    if (next >= statement.size()) return false;
    const char c = statement[next];
    if (c == ';' || c == ',') return true;
    // A '=' as the last byte counts, because the value may stand on the next line; `==` is a
    // comparison.
    return c == '=' && (next + 1 == statement.size() || statement[next + 1] != '=');
}

bool declaresValueOnly(std::string_view statement, std::string_view name) {
    // A pointer to a function is called as the function is.
    if (!declaresTypedName(statement, name) || declaresFunctionPointer(statement, name)) return false;
    // The result can be dereferenced without a test, since `declaresTypedName` has just found the
    // same name.
    const size_t at = *findWholeWordAt(statement, name) + name.size();
    const size_t equals = statement.find('=', at);
    if (equals == std::string_view::npos) return true;
    // `auto f = [&](int x) {` holds a function.
    return !trimBlanks(statement.substr(equals + 1)).starts_with('[');
}

bool declaresScope(std::string_view statement, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    if (!at) return false;
    const std::string_view before = trimBlanks(statement.substr(0, *at));
    // Takes just the one word next to the name, so `enum class Error` is recognised by `class`.
    // With no word there the empty text matches none of the scope words.
    size_t from = before.size();
    while (from > 0 && isWordByte(byteAt(before, from - 1))) --from;
    return std::ranges::find(kScopeWords, before.substr(from)) != kScopeWords.end();
}

bool comparesOrNamesOther(std::string_view statement, std::string_view name, const LanguageProfile& language) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    if (!at) return false;
    if (language.private_names && *at > 0 && statement[*at - 1] == '#') return true;
    size_t next = *at + name.size();
    while (next < statement.size() && isLineSpace(byteAt(statement, next))) ++next;
    const std::string_view rest = statement.substr(next);
    // `args[0] = x` assigns an element of a name defined elsewhere.
    if (rest.starts_with('[') && trimBlanks(statement.substr(0, *at)).empty()) return true;
    // The two-byte tests cover `===` and `!==` as well, which begin with them. A lone '<' or '>'
    // is not taken for a comparison, as it may open or close type arguments.
    return rest.starts_with("==") || rest.starts_with("!=") || rest.starts_with("<=") || rest.starts_with(">=");
}

bool keysFunctionInLiteral(std::string_view line, std::string_view name) {
    if (line.find('{') == std::string_view::npos || line.find(':') == std::string_view::npos) return false;
    std::vector<size_t> braces;  // the '{' still open at each byte
    size_t at = 0;
    // Goes through every whole-word occurrence, since an earlier one may be a value or an
    // argument. `at` is the end of the last occurrence, and later search results are counted from
    // it.
    for (std::optional<size_t> found = findWholeWordAt(line, name); found;
         found = findWholeWordAt(line.substr(at), name)) {
        const size_t occurrence = at + *found;
        for (size_t i = at; i < occurrence; ++i) {
            // Only the bytes since the last occurrence are read, so `braces` carries over between
            // rounds and its last entry is the innermost open '{'.
            if (line[i] == '{') braces.push_back(i);
            if (line[i] == '}' && !braces.empty()) braces.pop_back();
        }
        at = occurrence + name.size();
        if (braces.empty()) continue;
        const std::string_view before = trimBlanks(line.substr(0, occurrence));
        if (!before.ends_with('{') && !before.ends_with(',')) continue;
        // The innermost '{' must open a literal and no block of statements. In `const cfg = { a:
        // 1, name: function (` the text given to `opensLiteral` is `const cfg = `.
        if (!opensLiteral(line.substr(0, braces.back()))) continue;
        // A key, and no plain one: its value is a function.
        const std::string_view key = line.substr(occurrence);
        size_t colon = name.size();
        while (colon < key.size() && isBlank(byteAt(key, colon))) ++colon;
        const bool keyed = colon < key.size() && key[colon] == ':' && key.substr(colon, 2) != "::";
        if (keyed && !isLiteralKey(key, name)) return true;
    }
    return false;
}

bool forwardDeclares(std::string_view statement, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    // Reads only what follows the first occurrence and not the word before it, so `int x;` is true
    // for `x` too. The answer means something only for a name known to be a type.
    return at && trimBlanks(statement.substr(*at + name.size())).starts_with(';');
}

bool opensInlineModule(std::string_view statement, std::string_view name) {
    std::string_view text = trimBlanks(statement);
    if (text.starts_with("pub")) {
        text = trimBlanks(text.substr(3));
        // With no ')' the npos + 1 wraps to 0, the text stays as it is, and the `mod ` test below
        // turns it down.
        if (text.starts_with('(')) text = trimBlanks(text.substr(std::min(text.find(')') + 1, text.size())));
    }
    if (!text.starts_with("mod ")) return false;
    text = trimBlanks(text.substr(4));
    if (!text.starts_with(name)) return false;
    // The '{' must come next, which also rules out a longer name: for `timer`, `mod timers {`
    // leaves `s {`.
    return trimBlanks(text.substr(name.size())).starts_with('{');
}

bool declaresFieldBeforeType(std::string_view line, std::string_view name, std::string_view block_head,
                             const LanguageProfile& language) {
    auto heads = [block_head](std::string_view word) { return findWholeWord(block_head, word).has_value(); };
    // A '=' in the head means that the block belongs to a value, so its lines are not read as
    // fields.
    if (!language.type_after_name || block_head.find('=') != std::string_view::npos ||
        std::ranges::none_of(language.record_heads, heads)) {
        return false;
    }
    std::string_view rest = trimBlanks(line);
    bool listed = false;
    // Reads names for as long as commas join them. For `a, b int` it takes `a`, then `b`, and
    // stops with `int` left as the type; `int` itself is never listed.
    for (;;) {
        size_t end = 0;
        while (end < rest.size() && isWordByte(byteAt(rest, end))) ++end;
        if (end == 0 || !(isAsciiAlpha(byteAt(rest, 0)) || rest[0] == '_')) return false;
        listed = listed || rest.substr(0, end) == name;
        rest = trimBlanks(rest.substr(end));
        if (!rest.starts_with(',')) break;
        rest = trimBlanks(rest.substr(1));
    }
    // A type follows the names: no call, no value, no method's list.
    return listed && !rest.empty() && rest[0] != '(' && rest[0] != '=' && rest[0] != ':' && rest[0] != '.';
}

bool headsFunction(std::string_view line, std::string_view name, const LanguageProfile& language) {
    const FunctionWords& words = language.function_words;
    // The words are tried in turn, and the blank required after each keeps `func` from matching
    // the start of `function`. The line is not trimmed, so an indented head does not match.
    for (const auto& [word, holds] : {std::pair{std::string_view("fn"), words.fn}, {"func", words.func},
                                      {"function", words.function}, {"def", words.def}}) {
        if (!holds || line.size() <= word.size() || !line.starts_with(word) || !isBlank(byteAt(line, word.size()))) {
            continue;
        }
        const std::string_view rest = trimBlanks(line.substr(word.size()));
        // The first word that fits decides. A method with a receiver, `func (q *Queue) name(`,
        // gives false because '(' stands where the name should.
        return rest.starts_with(name) && trimBlanks(rest.substr(name.size())).starts_with('(');
    }
    return false;
}

bool namesDefiningMacro(std::string_view word) {
    // `define` as one of the word's parts between underscores.
    for (size_t at = word.find("define"); at != std::string_view::npos; at = word.find("define", at + 1)) {
        const size_t end = at + 6;
        // The bounds matter: `undefined` and `defined` hold the same letters but are no separate
        // part.
        if ((at == 0 || word[at - 1] == '_') && (end == word.size() || word[end] == '_')) {
            return std::ranges::none_of(word, [](char c) { return isAsciiUpper(static_cast<uint8_t>(c)); });
        }
    }
    return false;
}

bool declaresByMacro(std::string_view line, std::string_view name) {
    std::string_view text = line;
    // After this the text must start with the macro's word; an indented line yields an empty word
    // and gives false.
    if (text.starts_with("static ")) text = trimBlanks(text.substr(7));
    // An upper-case macro word, or a lower-case one that says it defines
    // (glibc's `__libc_lock_define_initialized (static, lock);`), then its
    // arguments up to the closing ");".
    size_t open = 0;
    while (open < text.size() && isWordByte(byteAt(text, open))) ++open;
    const std::string_view macro = text.substr(0, open);
    const bool upper = !macro.empty() && isAsciiUpper(byteAt(macro, 0)) &&
                       std::ranges::none_of(macro, [](char c) { return isAsciiLower(static_cast<uint8_t>(c)); });
    if (!upper && !namesDefiningMacro(macro)) return false;
    while (open < text.size() && isBlank(byteAt(text, open))) ++open;
    if (open == text.size() || text[open] != '(') return false;
    // `DECLARE_STATIC_KEY_FALSE(key);` and `EXPORT_SYMBOL(f);` define nothing.
    if (text.starts_with("DECLARE") || text.starts_with("EXPORT")) return false;
    const std::string_view rest = trimBlanks(text.substr(open));
    if (!rest.ends_with(");")) return false;  // a declaration, no head of a body (`SYSCALL_DEFINE3(read, ...)`)
    // The last whole argument of the macro's own list (`DEFINE_PER_CPU(u64, name);`), no part of one: the
    // others are types and values it is given. An upper-case one names a constant it is given
    // (`MODULE_ALIAS_XFRM_TYPE(AF_INET, XFRM_PROTO_ESP);`), no variable it declares.
    const std::string_view arguments = rest.substr(1, rest.size() - 3);
    if (arguments.find_first_of("()") != std::string_view::npos) return false;
    const size_t comma = arguments.rfind(',');
    const std::string_view last = trimBlanks(comma == std::string_view::npos ? arguments : arguments.substr(comma + 1));
    return last == name && std::ranges::any_of(name, [](char c) { return isAsciiLower(static_cast<uint8_t>(c)); });
}

bool leadsAnotherDeclarator(std::string_view line, std::string_view name) {
    // In a preprocessor line two words before a '(' are a directive and its macro, no function's
    // head.
    if (trimBlanks(line).starts_with('#')) return false;
    const std::optional<size_t> at = findWholeWordAt(line, name);
    if (!at) return false;
    size_t i = *at + name.size();
    auto skipBlanks = [&] {
        while (i < line.size() && isBlank(byteAt(line, i))) ++i;
    };
    skipBlanks();
    const size_t word = i;
    while (i < line.size() && isWordByte(byteAt(line, i))) ++i;
    if (i == word || isAsciiDigit(byteAt(line, word))) return false;
    skipBlanks();
    // Only the word directly before the function's name qualifies: in `int __init alloc_page(int
    // nid);` that is `__init`, while `int` is followed by `__init` and no '('.
    return i < line.size() && line[i] == '(';
}

}  // namespace prask
