// Ruby's definition forms. A method is `def name`, with or without a
// parameter list, `def self.name` or `def Receiver.name` for a singleton
// method, its name perhaps ending in '?', '!' or '=' (`def empty?`,
// `def value=(v)`), and perhaps after a visibility word (`private def
// hidden(x)`); a type is `class Name`, `class Name < Base` or `module Name`
// (`A::Name` names Name); a value is a constant's assignment (`LIMIT = 10`).
// Nothing else defines: a local variable's assignment (`total = 0`), in a
// method or at the top level, which no other method or file sees; a call
// with a block (`each(x) {`) and a hash key or keyword argument (`key:
// value`) read as definitions in the shared forms.
#pragma once

#include <string_view>

#include "impact/definitions/definition_rating.h"

namespace prask {

// The rating of a Ruby statement (trimmed of leading blanks, no comment line)
// for `name`.
DefinitionShape rateRubyStatement(std::string_view statement, std::string_view name);

// Whether the name that ends at `end` goes on with a closing '?' or '!', a
// method's name of its own (`clean?`, `save!`; not `a != b`).
bool continuesRubyName(std::string_view text, size_t end);

// `line` after a leading visibility word and its blanks (`private `,
// `protected `, `public `, `module_function `, `private_class_method `),
// else `line` itself.
std::string_view skipRubyVisibility(std::string_view line);

// The method name that a `def` names, from the text after "def" and its
// blanks: a receiver (`self.`, `Name.`) skipped, a closing '?', '!' or '='
// kept (`empty?`, `value=`). Empty when no name starts there.
std::string_view rubyMethodName(std::string_view after_def);

}  // namespace prask
