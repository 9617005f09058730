// JavaScript's own statement forms: a destructuring declaration at file
// scope, `const { stat, open: openFile, ...rest } = fs.promises`, defines
// each name it binds (not a key before ':'); one whose value is a module
// (`= require('x')`) binds the module's members, which live there.
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a JavaScript statement (trimmed of leading blanks) that binds
// `name` by destructuring at file scope; none for any other statement, which
// the shared forms rate.
std::optional<DefinitionShape> rateJavaScriptStatement(std::string_view statement, std::string_view name,
                                                       bool in_body);

}  // namespace prask
