#include "impact/dependencies/leading_words.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/bytes.h"

namespace prask {
namespace {

struct LeadingWords {
    SourceLanguage language;
    std::span<const std::string_view> words;
};

// Python's simple statements and the words that open an expression or a
// clause; Ruby, shell and Elixir define nothing after these either.
constexpr std::array<std::string_view, 24> kScriptWords = {
    "assert", "raise", "del",  "global", "nonlocal", "print", "exec", "pass", "not",   "lambda", "yield", "await",
    "return", "with",  "elif", "else",   "except",   "if",    "while", "for", "import", "from",  "and",   "or"};

// Rust binds with `let` only inside a block or a macro's body: a local.
constexpr std::array<std::string_view, 1> kRustWords = {"let"};

constexpr std::array<LeadingWords, 5> kLeadingWords = {{{SourceLanguage::Python, kScriptWords},
                                                       {SourceLanguage::Ruby, kScriptWords},
                                                       {SourceLanguage::Shell, kScriptWords},
                                                       {SourceLanguage::Script, kScriptWords},
                                                       {SourceLanguage::Rust, kRustWords}}};

}  // namespace

bool leadsNoDefinition(std::string_view statement, SourceLanguage language) {
    size_t start = 0;
    while (start < statement.size() && (isBlank(byteAt(statement, start)) || statement[start] == '\n')) ++start;
    size_t end = start;
    while (end < statement.size() && isWordByte(byteAt(statement, end))) ++end;
    const std::string_view word = statement.substr(start, end - start);
    if (word.empty()) return false;
    for (const LeadingWords& table : kLeadingWords) {
        if (table.language == language && std::ranges::find(table.words, word) != table.words.end()) return true;
    }
    return false;
}

}  // namespace prask
