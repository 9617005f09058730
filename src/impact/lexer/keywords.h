// The fixed word tables of the lexical tests, shared by every language (a
// language's own keywords are in its profile, languages/). Each lookup
// compares only with the entries of the word's own length.
#pragma once

#include <string_view>

namespace prask {

// Passed over before a declared name: "var", "let", "mut", "pub", "const", ...
bool isDeclarationModifier(std::string_view word);

// Never taken as identifiers: language keywords and built-in type names.
bool isKeyword(std::string_view word);

// The only words allowed before a declared name on a definition line.
bool isDeclarationKeyword(std::string_view word);

}  // namespace prask
