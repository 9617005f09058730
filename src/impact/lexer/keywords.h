// The fixed word tables of the lexical tests. Each lookup compares only with
// the entries of the word's own length.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

// Passed over before a declared name: "var", "let", "mut", "pub", "const", ...
bool isDeclarationModifier(std::string_view word);

// Never taken as identifiers: language keywords and built-in type names.
bool isKeyword(std::string_view word);

// The only words allowed before a declared name on a definition line.
bool isDeclarationKeyword(std::string_view word);

// The languages of the per-language keywords, as a set of bits; a file's
// comes from its path's extension (none for a language the table lacks).
using KeywordLanguages = uint16_t;
KeywordLanguages keywordLanguageOf(std::string_view path);

// Whether the word is a keyword (or a predeclared constant such as `True`
// or `nil`) of one of `languages`, beyond the shared table: `register` and
// `assert` name functions in other languages.
bool isLanguageKeyword(std::string_view word, KeywordLanguages languages);

}  // namespace prask
