// Names that forms inside a body bind, beyond its parameters and declared
// locals: a template's parameters, a callback's (arrow, lambda, nested
// function, closure), a caught exception, a macro's name and parameters, a
// goto's label. Each reads one line of a masked body.
#pragma once

#include <string_view>

#include "common/error.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/languages/language_profile.h"

namespace prask {

// Adds the names that the line's inner forms bind to `locals`: the
// language's binders, a caught exception and a goto's label.
Error addBoundNames(std::string_view line, const LanguageProfile& language, LocalNames& locals);

// The names a template head binds (`template <typename T, bool big_endian>`
// binds T and big_endian); nothing when the text opens no template.
Error addTemplateParameters(std::string_view text, LocalNames& locals);

// Whether the items of a list (the text between its brackets) name
// parameters: always, but where a list of bare types binds nothing
// (`bare_type_lists`), only when an item holds a name before its type (`n
// int`, `a, b string`), not in `(Reader, error)` or `(*rtype)`.
bool bindsNames(std::string_view items, const LanguageProfile& language);

// Adds one parameter's name, as the list it stands in writes it: every name
// of a destructuring pattern, the name after the language's parameter sigil
// (PHP's `?int $count`), the name before a type
// annotation, or after the type where types come first; visibility words
// before it (`private readonly source: T`) are passed over.
Error addParameterName(std::string_view parameter, bool typed, const LanguageProfile& language, LocalNames& locals);

}  // namespace prask
