// What a JavaScript package's `package.json` says of its own import paths:
// its `name`, and the files its `exports` map (conditions and all) and its
// `main`, `module`, `types` fields lead the package's own name to.
#pragma once

#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// The package's name (empty when the text names none or is no JSON object),
// with an entry for each file a path below it leads to: `"exports":
// {"./core": {"import": "./core/index.js"}}` gives {"./core",
// "./core/index.js"}, `"main": "lib/index.js"` {".", "lib/index.js"}.
std::string_view packageEntries(std::string_view manifest, std::vector<PackageEntry>& out);

}  // namespace prask
