// A definition that only names what another module exports: JavaScript's
// `const X = require('x')`, `import X = require('x')`, `const X = await
// import('x')`, Python's `X = module.X`. It defines X in its file, but a
// user who asks for X asks for the definition the module holds, so such a
// site ranks after it; so does a macro that renames a function another name
// defines (`#define _exit exit_internal`, `_exit` with a body elsewhere), a
// constructor defined outside its class after the class, and a field of a
// type's body after a method of its name.
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether `line` binds `name` to a module: the name left of its first '='
// (`const X =`, `const { a, X } =`) and one of the language's module calls
// (`require(`, `import(`) right of it.
// Where the language binds attributes so, also `name` as the last part of a
// dotted or scoped reference of two parts or more (`X = a.b.X`, `X = A::X`).
// Where the language has a preprocessor, also a macro that renames `name`
// to another single name (`#define name other`). Where the language lends
// names on under others, also `A as name` (`export { A as name } from`).
bool isImportAlias(std::string_view line, std::string_view name, const LanguageProfile& language);

// Whether the line defines `name` as a constructor outside its class:
// `name::name(`, `name<T>::name(`.
bool isOutOfClassConstructor(std::string_view line, std::string_view name);

}  // namespace prask
