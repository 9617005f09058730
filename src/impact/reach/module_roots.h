// The modules of a tree, where a language roots them in a file (Go's
// go.mod): each module's folder and the import path it gives the folders
// below it, so that an import names a folder of the tree wherever the run
// starts (`example.com/shop/cart`: go/cart/ under go/go.mod's `module
// example.com/shop`), each nested module by its own file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

class ModuleRoots {
public:
    ModuleRoots() = default;
    // The module files of `language` among `paths`, their bodies read with `body_of`.
    ModuleRoots(std::span<const std::string_view> paths,
                const std::function<std::string_view(uint32_t document)>& body_of, const LanguageProfile& language);

    // The import path of the folder that holds `path`, by the nearest module
    // above it (its module's path, then the folders below the module's
    // root); empty when no module holds it.
    std::string packageOf(std::string_view path) const;

private:
    std::vector<std::pair<std::string, std::string>> modules_;  // root folder ("" at the top), module path
};

}  // namespace prask
