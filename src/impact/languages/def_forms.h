// The `def` form that Python, Ruby and Elixir share, read as Ruby's, the
// richest: a method's name may end in '?', '!' or '=' (`def empty?`, `def
// value=(v)`), follow a receiver (`def self.build`), and stand after a
// visibility word (`private def hidden(x)`).
#pragma once

#include <string_view>

namespace prask {

// `line` after a leading visibility word and its blanks (`private `,
// `protected `, `public `, `module_function `, `private_class_method `),
// else `line` itself.
std::string_view skipDefVisibility(std::string_view line);

// The method name that a `def` names, from the text after "def" and its
// blanks: a receiver (`self.`, `Name.`) skipped, a closing '?', '!' or '='
// kept (`empty?`, `value=`). Empty when no name starts there.
std::string_view defMethodName(std::string_view after_def);

}  // namespace prask
