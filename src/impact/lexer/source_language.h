// The few facts of a file's language that the lexical rules lean on, from its
// path's extension: what '#' opens, which side of a declaration names the
// type, and whether an assignment defines.
#pragma once

#include <cstdint>
#include <string_view>

#include "impact/lexer/lexer.h"

namespace prask {

enum class SourceLanguage : uint8_t {
    Other,
    C,           // C and C++: the preprocessor, typedefs, `T name;`
    Java,        // `T name;` as in C, no preprocessor
    JavaScript,  // JavaScript and TypeScript: `#name` is a private member
    Rust,        // lifetimes (`'a`) are no strings
    Script,      // Elixir: an assignment defines, in a function too
    Python,      // as Script; triple-quoted strings
    Go,          // grouped `type (`, `const (` and `var (` blocks
    Ruby,        // as Script, and `def`, `class`, `module` forms of its own
    Shell,       // as Script, with shell's quoting, `name () {` functions and command lines
    Php,         // `$name` variables; here-documents are strings
};

SourceLanguage languageOf(std::string_view path);

LexerRule lexerRuleOf(SourceLanguage language);

// An assignment defines a name, in a function too.
constexpr bool definesByAssignment(SourceLanguage language) {
    return language == SourceLanguage::Script || language == SourceLanguage::Python ||
           language == SourceLanguage::Ruby || language == SourceLanguage::Shell;
}

// `T name;` declares name, so a name followed by one word is a type in use.
constexpr bool declaresTypeFirst(SourceLanguage language) {
    return language == SourceLanguage::C || language == SourceLanguage::Java;
}

}  // namespace prask
