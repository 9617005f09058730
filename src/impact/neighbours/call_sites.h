// Whether a file calls a unit, as the second hop asks: an occurrence of the
// unit's name in code (no comment or string) before '(' that is no
// definition, prototype or declaration of it (`int f(int);`, `def f(x):`,
// `func (r *T) f() {`, a method `f(x) {`, `#define f(x)`).
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether the text before a name on its line (the name followed by '(')
// makes the line the name's definition or declaration: every word left
// once a trailing qualifier (`ns::`, `self.`) and bracketed groups are set
// aside is a declaration keyword (`def`, `func`, `static`, `async`, ...),
// or, where declarations write the type first, the words read as a return
// type. Statement words (`return`, `else`, `new`, ...) make it a call.
bool declaresBeforeName(std::string_view prefix, const LanguageProfile& language);

// Whether `body` holds a call of `name` that may reach another file's unit:
// `name` as a whole word in code, optional white space (Unicode's too), '('
// and a line that is no definition or declaration of it; and the file
// defines no unit of that name itself (its calls are of its own, the nearest
// definer). With nothing before the name, a parameter list followed by '{'
// on the same line defines a method; in C and C++ a name at the line's start
// or qualified (`Class::name`) whose body follows, its brace on the same
// line or the next, defines a function, and a return type may stand on the
// line above (GNU style, a class's members); in shell `name ()` with a body.
// Only the occurrences before '(' are lexed to, and only in files the
// caller's screen found a call pattern in.
bool holdsCall(std::string_view body, std::string_view name, const LanguageProfile& language);

}  // namespace prask
