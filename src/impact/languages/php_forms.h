// PHP's type heads: `class Name`, `abstract class Name`, `final class Name`,
// `interface Name`, `trait Name`, `enum Name`, whatever follows the name
// (`extends \Exception`, `implements \Countable`: a '\'-qualified name the
// shared forms do not read as a type's head).
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a PHP statement (trimmed of leading blanks) that heads a
// type named `name`; none for any other statement, which the shared forms rate.
std::optional<DefinitionShape> ratePhpTypeHead(std::string_view statement, std::string_view name, bool in_body);

}  // namespace prask
