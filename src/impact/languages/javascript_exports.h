// What a JavaScript module keeps to itself: an ES module (a line that
// starts with `import` or `export`) names its own functions to other files
// only by exporting them, in their head (`export function f(`) or in a list
// (`export { f, g as h }`, `export default f`); the others no other file can
// call by name, only through a value that holds them (`{ make_, extend_ }`).
#pragma once

#include <string_view>

namespace prask {

// Whether the unit `name` at the top level of `body`, headed by `head`, is
// the module's own: `body` is an ES module that exports it nowhere and
// assigns no CommonJS exports (`module.exports`, `exports.f =`).
bool keptByModule(std::string_view body, std::string_view head, std::string_view name);

}  // namespace prask
