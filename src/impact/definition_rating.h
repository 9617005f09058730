// How strongly a statement defines a name, from its shape alone: 0 (no
// definition) to 3 (`fn foo(x) {`, `const foo = 1`, `def foo(a, b):`).
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

using DefinitionRating = uint8_t;

// The highest rating any word-bounded occurrence of `name` in `statement`
// gives. One forward pass carries the prefix scan from one occurrence to the
// next, and stops once the prefix is tainted (nothing later can rate) or an
// occurrence rated 3.
DefinitionRating rateDefinition(std::string_view statement, std::string_view name);

// The rating, and whether the occurrence that rated 3 heads a function
// signature: the name is followed by a parenthesised list with a signature
// tail and does not come right after a type word (`void f(int a) {`, not
// `class Foo(Base):`).
struct DefinitionShape {
    DefinitionRating rating = 0;
    bool signature = false;
};
DefinitionShape rateDefinitionShape(std::string_view statement, std::string_view name);

// The tail tests on the text after an occurrence.
// At paren depth 0 outside strings, before a ';' or a ')' that closes a
// list opened before the text: '{', "=>", "->" after no word character
// (`) -> T`, not `a->b`), or a ':' that is no "::" and follows no '?' (not a
// conditional's).
bool hasSignatureTail(std::string_view text);
// An assignment '=' (no "==", "=>", "<=", ">=", "!=") outside brackets and strings.
bool hasAssignmentAhead(std::string_view text);
// `[...]` followed by a signature tail, or by a '(' left open.
bool isGenericSignature(std::string_view text);
// Trimmed of blanks, CRs and ';', one or more word characters and nothing else.
bool isSingleWordTail(std::string_view text);

}  // namespace prask
