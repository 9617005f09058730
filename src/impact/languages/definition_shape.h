// What a statement's form says of a name it holds: how strongly the statement
// defines it, from 0 (no definition) to 3 (`fn foo(x) {`, `const foo = 1`,
// `def foo(a, b):`), whether it heads a function's signature, and the kind
// the form gives. The shared rating and the statement forms a language
// writes in its own way both answer in these terms.
#pragma once

#include <cstdint>

namespace prask {

using DefinitionRating = uint8_t;

// What a definition's own form says of the name's kind, beyond the words of
// its line: a macro (like a function or not), a typedef or alias, an enumerator.
enum class DefinitionForm : uint8_t { Line, Function, Type, Value };

// The rating; whether the occurrence that rated 3 heads a function
// signature: the name is followed by a parenthesised list with a signature
// tail and does not come right after a type word (`void f(int a) {`, not
// `class Foo(Base):`); and the kind its form gives.
struct DefinitionShape {
    DefinitionRating rating = 0;
    bool signature = false;
    DefinitionForm form = DefinitionForm::Line;
};

}  // namespace prask
