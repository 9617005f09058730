// Statements that define none of the names they use. Anywhere, one led by a
// control or statement word (`if`, `return`, `while`, ...). Inside a
// function's body, which defines only what it declares, also a statement led
// by `case`, `go`, `defer` and the like, a plain assignment, a call of a name
// or a macro used as a block, and a continuation line of a conditional or of
// arguments. Languages that define by assignment keep their ratings (the
// caller does not ask for them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// An occurrence of a name that the rating of its statement (trimmed of
// leading blanks, comments blank) rated above 0.
struct BodyOccurrence {
    std::string_view statement;
    size_t at = 0;
    size_t size = 0;
    uint8_t words = 0;           // words before it in the statement
    bool parenthesised = false;  // rated by the parenthesised (Lisp) form
    const LanguageProfile* language = &defaultProfile();
};

// Whether the occurrence still defines the name: its statement is led by no
// statement word, and inside a function's body (`in_body`) it follows a
// declaration's words (`int x = 1;`, `const f = () => {`, `struct foo *p;`),
// or it is Go's `x := f()`, or, where the language writes them, a method of
// an object literal (`get(k) {`, `f: function (`).
bool keepsDefinition(const BodyOccurrence& occurrence, bool in_body);

// Whether the head of a brace block (`block_head`, without its '{') opens a
// literal, not a body: an assignment's value (`x = {`, `var m = map[K]V{`),
// an argument (`f({`, `f(a, {`), a key's value or a returned value.
bool opensLiteral(std::string_view block_head);

// Whether `name`, first in the statement (of a literal's body), is a key
// whose value is no function: `retry: 3,`, `Deps: deps,`, `x = 1,`; not
// `f: function (`, `f: (x) =>` nor the method `f(x) {`.
bool isLiteralKey(std::string_view statement, std::string_view name);

// Whether the statement starts with `name`: no declaration word before it
// (`x = 1`, `a, b = pair`, `x += 1`).
bool startsWithName(std::string_view statement, std::string_view name);

// Whether the statement starts with `name` assigned (`x = 1;`, `x |= f;`):
// where a declaration writes its type first, an assignment and no definition.
bool assignsName(std::string_view statement, std::string_view name);

}  // namespace prask
