// Ruby's definition forms. A method is `def name`, with or without a
// parameter list, `def self.name` or `def Receiver.name` for a singleton
// method, its name perhaps ending in '?', '!' or '=' (def_forms.h); a type
// is `class Name`, `class Name < Base` or `module Name` (`A::Name` names
// Name); a value is a constant's assignment (`LIMIT = 10`). Nothing else
// defines: a local variable's assignment (`total = 0`), in a method or at
// the top level, which no other method or file sees; a call with a block
// (`each(x) {`) and a hash key or keyword argument (`key: value`) read as
// definitions in the shared forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// The rating of a Ruby statement (trimmed of leading blanks, no comment line)
// for `name`; a method's body changes nothing.
std::optional<DefinitionShape> rateRubyStatement(std::string_view statement, std::string_view name, bool in_body);

// Whether the name that ends at `end` goes on with a closing '?' or '!', a
// method's name of its own (`clean?`, `save!`; not `a != b`).
bool continuesRubyName(std::string_view text, size_t end);

// Whether the name at [at, end), no '(' after it, calls a method: on a value
// (`job.done?`, `a&.b`, `A::b`, no setter's `x.name = 1`), or bare with its
// arguments after a space (`middle_fn 2`, `log :x`, `each do`), not an
// operator (`name + 1`) nor a modifier (`name if x`). A bare name alone may
// be a local; a symbol (`:name`), a key (`name:`) and an assignment are no calls.
bool callsRubyMethod(std::string_view text, size_t at, size_t end);

}  // namespace prask
