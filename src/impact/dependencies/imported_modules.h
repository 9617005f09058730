// The names a file binds to modules by its imports, as its language's
// profile reads them line by line: Python's `import x` and `import a.b as
// x`, Go's package names, JavaScript's `import * as x` and `const x =
// require(...)`. Such a name is the module itself, never a namesake's
// definition elsewhere.
#pragma once

#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

std::vector<std::string_view> importedModules(std::string_view body, const LanguageProfile& language);

}  // namespace prask
