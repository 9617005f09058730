// PHP's own statement forms: the type heads `class Name`, `abstract class
// Name`, `final class Name`, `interface Name`, `trait Name`, `enum Name`,
// whatever follows the name (`extends \Exception`, `implements \Countable`:
// a '\'-qualified name the shared forms do not read as a type's head); and a
// property declared without a value (`protected $target;`, `public ?Foo
// $next, $prev;`).
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a PHP statement (trimmed of leading blanks) that heads a
// type named `name` or declares it as a property; none for any other
// statement, which the shared forms rate.
std::optional<DefinitionShape> ratePhpStatement(std::string_view statement, std::string_view name, bool in_body);

}  // namespace prask
