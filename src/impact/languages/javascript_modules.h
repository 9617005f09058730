// What JavaScript binds to modules. `import * as x from`, `import x =
// require(`, `const x = require(` bind the module itself; a destructured
// require, `const { output } = require('proc-log')`, binds `output` to a
// member of the required module, so the name lives there or outside the
// corpus, never in another loaded file.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// The names a line (trimmed) binds to modules, appended to `out`.
void addRequiredModules(std::string_view line, bool& in_block, std::vector<std::string_view>& out);

// The names a line (trimmed) binds to modules with their quoted module:
// `import x from 'p'`, `import * as x from 'p'`, `import { a, b as c } from
// 'p'` (its braces perhaps over lines), `import x = require('p')`, `const
// x = require('p')` and `const { a, b: c } = require('p')`; and the names
// a module passes on (`export { a } from 'p'`, `export * from 'p'`: '*').
void addModuleBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out);

// The quoted module of the first line of `body` that binds `name` from a
// `require(...)` by destructuring; none when no line does.
std::optional<std::string_view> destructuredRequire(std::string_view body, std::string_view name);

}  // namespace prask
