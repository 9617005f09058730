// A definition that only names what another module exports: JavaScript's
// `const X = require('x')`, `import X = require('x')`, `const X = await
// import('x')`. It defines X in its file, but a user who asks for X asks for
// the definition the module holds, so such a site ranks after it.
#pragma once

#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether `line` binds `name` to a module: the name left of its first '='
// (`const X =`, `const { a, X } =`) and one of the language's module calls
// (`require(`, `import(`) right of it.
bool isImportAlias(std::string_view line, std::string_view name, const LanguageProfile& language);

}  // namespace prask
