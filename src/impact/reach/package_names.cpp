/*
 * Turns a package's manifest and its files' paths into the import paths that name those files. The
 * constructor picks the manifests out of the document paths and keeps, for each that gives a name,
 * copies of its folder, name and entries. The entries' targets and the paths asked about both go
 * through moduleKey, so a built file in the manifest and its source file compare equal. addNamesOf
 * matches that key against the entries and also derives names from the key itself, and ownNames
 * gathers the results for a file and those that pass its names on.
 */
#include "impact/reach/package_names.h"

#include <algorithm>
#include <array>

#include "common/path.h"

namespace prask {
namespace {

// The folders that hold a package's sources or what is built from them: a
// file's path below one is the same module's path in the others.
constexpr std::array<std::string_view, 8> kBuildFolders = {"src", "dist", "lib", "build", "esm", "cjs", "es", "out"};

// A file's path as the package's modules are keyed: relative to the
// package's folder, without "./", without its ending (`.ts`, `.d.ts`,
// `.js`), and without the build or source folders it starts with
// (`dist/esm/core/index.js`: `core/index`).
std::string_view moduleKey(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    // Only a dot inside the file's name starts an ending: one in a folder's name, or the one that
    // `.config` begins with, cuts nothing.
    if (const size_t dot = path.rfind('.'); dot != std::string_view::npos && dot > base) path = path.substr(0, dot);
    if (path.size() > base + 2 && path.ends_with(".d")) path.remove_suffix(2);  // `index.d.ts`
    // At most two folders go: `dist/esm/core/index` becomes `core/index`. The last part has no '/'
    // after it, so a file called `lib` keeps its name.
    for (int level = 0; level < 2; ++level) {
        const size_t end = path.find('/');
        if (end == std::string_view::npos ||
            std::ranges::find(kBuildFolders, path.substr(0, end)) == kBuildFolders.end()) {
            break;
        }
        path.remove_prefix(end + 1);
    }
    return path;
}

// The import path of a subpath: "." is the name, "./core" `name/core`.
std::string importPath(std::string_view name, std::string_view subpath) {
    std::string path(name);
    while (subpath.starts_with('.')) subpath.remove_prefix(1);
    // A subpath `./core` still has its '/' once the dot is gone, while a key such as `core/index`
    // has none, so the separator is added only for the latter.
    if (!subpath.empty() && subpath != "/") path.append(subpath.starts_with('/') ? "" : "/").append(subpath);
    return path;
}

void addOnce(std::vector<std::string>& out, std::string name) {
    if (std::ranges::find(out, name) == out.end()) out.push_back(std::move(name));
}

}  // namespace

PackageNames::PackageNames(std::span<const std::string_view> paths,
                           const std::function<std::string_view(uint32_t document)>& body_of,
                           const LanguageProfile& language) {
    if (language.package_file.empty() || language.package_entries == nullptr) return;
    std::vector<PackageEntry> entries;
    for (uint32_t document = 0; document < paths.size(); ++document) {
        const std::string_view path = paths[document];
        const std::string_view folder = folderOf(path);
        if (path.substr(folder.empty() ? 0 : folder.size() + 1) != language.package_file) continue;
        // The vector is reused, so the entries of the manifest before must go first.
        entries.clear();
        const std::string_view name = language.package_entries(body_of(document), entries);
        if (name.empty()) continue;
        Package& package = packages_.emplace_back();
        package.folder = folder;
        package.name = name;
        for (const PackageEntry& entry : entries) {
            package.entries.push_back({std::string(entry.subpath), std::string(moduleKey(entry.target))});
        }
    }
}

void PackageNames::addNamesOf(std::string_view path, std::vector<std::string>& out) const {
    for (const Package& package : packages_) {
        const std::string_view root = package.folder;
        // The '/' after the root keeps `packages/zod-mini/a.ts` out of the package at
        // `packages/zod`. A file below nested packages gets names from each of them.
        if (!root.empty() && !(path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')) {
            continue;
        }
        const std::string_view key = moduleKey(path.substr(root.empty() ? 0 : root.size() + 1));
        const std::string_view base = key.substr(key.rfind('/') + 1);  // npos + 1 == 0
        // The '/' before the base goes too: `v4/core/index` gives `v4/core`, and a bare `index`
        // gives an empty folder, which importPath turns into the package's name alone.
        const std::string_view folder = key.substr(0, key.size() - base.size() - (key.size() > base.size() ? 1 : 0));
        for (const Entry& entry : package.entries) {
            const size_t star = entry.target.find('*');
            if (star == std::string::npos) {
                if (entry.target == key) addOnce(out, importPath(package.name, entry.subpath));
                continue;
            }
            // `"./locales/*": "./src/locales/*"`: the part the star stands for.
            const std::string_view prefix = std::string_view(entry.target).substr(0, star);
            const size_t sub_star = entry.subpath.find('*');
            if (!key.starts_with(prefix) || sub_star == std::string::npos) continue;
            addOnce(out, importPath(package.name, entry.subpath.substr(0, sub_star)) + std::string(key.substr(star)));
        }
        addOnce(out, importPath(package.name, key));
        if (base == "index") addOnce(out, importPath(package.name, folder));
    }
}

std::vector<std::string> ownNames(const PackageNames& packages, std::string_view path,
                                  std::span<const std::string_view> passed_by) {
    std::vector<std::string> names;
    if (packages.empty()) return names;
    packages.addNamesOf(path, names);
    for (const std::string_view file : passed_by) packages.addNamesOf(file, names);
    return names;
}

}  // namespace prask
