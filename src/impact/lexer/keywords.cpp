/*
 * Answers three yes-or-no questions about a word from fixed tables built at compile time, so no
 * lookup depends on start-up order or changes any state. Each public function passes its word to
 * one table, which narrows to the words of that length and then compares byte for byte. The tables
 * are independent and overlap: "const" is in all three, "ref" only among the modifiers.
 */
#include "impact/lexer/keywords.h"

#include <algorithm>
#include <array>
#include <span>

namespace prask {

namespace {

// Entries sorted by length; a word is compared only with the run of its length.
template <size_t N>
struct WordTable {
    std::array<std::string_view, N> words;

    constexpr bool sortedByLength() const {
        return std::ranges::is_sorted(words, {}, &std::string_view::size);
    }

    // Case counts: "None" is a keyword here, "none" is not. An empty word, or one longer than
    // every entry, gets an empty run and so false.
    bool contains(std::string_view word) const {
        // The binary search is valid only on words sorted by length. For "let" in
        // kDeclarationModifiers it yields the five three-letter entries, "var" to "ref".
        auto [first, last] = std::ranges::equal_range(words, word.size(), {}, &std::string_view::size);
        // Within a run the order is free, so this search is linear.
        return std::find(first, last, word) != last;
    }
};
template <typename... T>
WordTable(T...) -> WordTable<sizeof...(T)>;

constexpr WordTable<12> kDeclarationModifiers{{
    "var", "let", "mut", "pub", "ref", "const", "final", "static", "inline", "unsafe", "noalias", "comptime"}};

constexpr WordTable<96> kKeywords{{
    "fn", "do", "if", "as", "in", "or", "is",
    "and", "pub", "mut", "end", "def", "for", "val", "var", "int", "nil", "let", "not", "new", "try",
    "null", "else", "loop", "pass", "elif", "func", "then", "impl", "defp", "with", "true", "case", "bool", "enum",
    "None", "self", "this", "type", "void", "from",
    "trait", "using", "false", "break", "while", "match", "where", "class", "union", "await", "const", "final",
    "async", "defer", "catch", "raise", "throw", "yield",
    "public", "signed", "delete", "unsafe", "extern", "export", "return", "static", "inline", "throws", "import",
    "struct", "switch", "lambda",
    "private", "declare", "package", "extends", "default", "typedef", "finally", "noalias",
    "abstract", "override", "comptime", "continue", "unsigned", "readonly", "template", "typename", "errdefer",
    "function",
    "interface", "protected", "namespace", "defmodule",
    "implements"}};

// Some entries, such as "table" and "module", are not in kKeywords, so isKeyword still lets them
// pass as identifiers.
constexpr WordTable<58> kDeclarationKeywords{{
    "fn",
    "def", "use", "var", "let", "val", "mut", "pub",
    "func", "view", "defp", "defn", "enum", "impl", "type",
    "async", "table", "class", "local", "union", "using", "trait", "const", "final",
    "export", "module", "extern", "signed", "static", "define", "public", "create", "global", "struct", "import",
    "unsafe", "inline",
    "typedef", "declare", "noalias", "require", "package", "private", "default",
    "readonly", "template", "typename", "override", "abstract", "internal", "function", "unsigned", "comptime",
    "namespace", "defmodule", "interface", "protected",
    "threadlocal"}};

// A word added out of length order stops the build here. So does a size set too high: the unfilled
// entries at the end are empty, and length 0 after longer words breaks the order.
static_assert(kDeclarationModifiers.sortedByLength());
static_assert(kKeywords.sortedByLength());
static_assert(kDeclarationKeywords.sortedByLength());

}  // namespace

bool isDeclarationModifier(std::string_view word) { return kDeclarationModifiers.contains(word); }
bool isKeyword(std::string_view word) { return kKeywords.contains(word); }
bool isDeclarationKeyword(std::string_view word) { return kDeclarationKeywords.contains(word); }

}  // namespace prask
