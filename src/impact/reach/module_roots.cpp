/*
 * Records the folder and module path of each module file when built, then names a file's package
 * by the deepest recorded root above it plus the folders in between. A module file that yields no
 * path is left out.
 */
#include "impact/reach/module_roots.h"

#include "common/path.h"

namespace prask {

ModuleRoots::ModuleRoots(std::span<const std::string_view> paths,
                         const std::function<std::string_view(uint32_t document)>& body_of,
                         const LanguageProfile& language) {
    if (language.module_file.empty() || language.module_path == nullptr) return;
    for (uint32_t document = 0; document < paths.size(); ++document) {
        const std::string_view path = paths[document];
        const std::string_view folder = folderOf(path);
        const std::string_view base = path.substr(folder.empty() ? 0 : folder.size() + 1);
        if (base != language.module_file) continue;
        const std::string_view module = language.module_path(body_of(document));
        if (!module.empty()) modules_.emplace_back(std::string(folder), std::string(module));
    }
}

std::string ModuleRoots::packageOf(std::string_view path) const {
    const std::string_view folder = folderOf(path);
    const std::pair<std::string, std::string>* nearest = nullptr;
    for (const auto& module : modules_) {
        const std::string_view root = module.first;
        // The '/' test keeps `go/cartel` from counting as a folder below the root `go/cart`.
        const bool holds = root.empty() || folder == root ||
                           (folder.size() > root.size() && folder.starts_with(root) && folder[root.size()] == '/');
        // Roots that hold the same folder lie on one path, so the longest is the nearest.
        if (holds && (nearest == nullptr || root.size() > nearest->first.size())) nearest = &module;
    }
    if (nearest == nullptr) return {};
    std::string package = nearest->second;
    const std::string_view below = folder.substr(nearest->first.size());  // "" or "/cart"
    // Under a root at the top `below` is `cart`, without its '/', so one is added; under `go` it
    // is already `/cart`.
    if (!below.empty()) package.append(nearest->first.empty() ? "/" : "").append(below);
    return package;
}

}  // namespace prask
