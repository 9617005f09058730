// Swift's own statement forms: every definition leads with a word of its
// own (`func`, `var`, `let`, `class`, `case`), so a statement that a name
// leads with its closure (`withOptions { $0.isEmpty }`) or its arguments and
// a closure (`queue.sync(flags: x) {` read from its name) calls it.
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a Swift statement (trimmed of leading blanks): none for a
// call of `name` with a trailing closure, which the shared forms read as a
// definition; no rating of its own for any other statement.
std::optional<DefinitionShape> rateSwiftStatement(std::string_view statement, std::string_view name, bool in_body);

}  // namespace prask
