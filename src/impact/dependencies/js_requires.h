// JavaScript's destructured requires: `const { output } = require('proc-log')`
// binds `output` to a member of the required module, so the name lives
// there or outside the corpus, never in another loaded file.
#pragma once

#include <optional>
#include <string_view>

namespace prask {

// The quoted module of the first line of `body` that binds `name` from a
// `require(...)` by destructuring; none when no line does.
std::optional<std::string_view> destructuredRequire(std::string_view body, std::string_view name);

}  // namespace prask
