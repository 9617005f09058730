// This room, definitions/, judges one statement: how strongly it defines a name, by the forms each language
// writes (directives, typedefs, enums, type words, body statements), and the symbol's kind.
//
// How strongly a statement defines a name, from its shape alone: 0 (no
// definition) to 3 (`fn foo(x) {`, `const foo = 1`, `def foo(a, b):`).
#pragma once

#include <cstdint>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Where a statement stands, as far as the rating needs to know. The default
// knows nothing: the shared forms, none that a file's language adds.
struct RatingContext {
    const LanguageProfile* language = &defaultProfile();
    bool in_body = false;   // inside a brace-delimited function body
    bool in_macro = false;  // on a continuation line of a C macro's definition
    // The header of the innermost brace block open where the statement
    // starts: an enum's (its items are enumerators) or a typedef's (its
    // closing `} NAME;` declares NAME).
    std::string_view block_head;
    // The statement continues the declarators of a typedef from an earlier line.
    bool continues_typedef = false;
    // The statement's comments are blank (span classes or masking told
    // them): a leading '*' is code (`*name,`, `*f(void)`), no comment line.
    bool code_only = false;
    // The statement's line lies inside a '(' or '[' an earlier line opened:
    // a parameter or an argument, no definition.
    bool in_list = false;
    // The statement's line goes on with what the line above left open: an
    // assignment's value (`const f =`, `x =>`), a type or an expression an
    // operator at its end leaves open (`A &`), a type's bases after `extends` or
    // `implements` at its end, or one it opens with an operator for (`? Extract<T, {}>`, `| Q<any> {`, `>
    // extends Api<R> {`): no definition.
    bool continues_value = false;
    // Go: the word of the grouped block (`type (`, `const (`, `var (`) the line stands in.
    std::string_view group{};
};

// The highest rating any word-bounded occurrence of `name` in `statement`
// gives. One forward pass carries the prefix scan from one occurrence to the
// next, and stops once the prefix is tainted (nothing later can rate) or an
// occurrence rated 3.
DefinitionRating rateDefinition(std::string_view statement, std::string_view name, const RatingContext& context = {});

// The rating, with what the form says of the name (definition_shape.h).
DefinitionShape rateDefinitionShape(std::string_view statement, std::string_view name,
                                    const RatingContext& context = {});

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
