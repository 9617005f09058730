// The files that pass a definition's name on to their importers without
// defining it: a module's `export { f } from './m'`, `export * from './m'`,
// an `index` that gathers its folder's modules, and the modules that pass
// on theirs in turn. An import of one of them reaches the definition.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/language_profile.h"
#include "impact/reach/file_imports.h"

namespace prask {

// The imports of the file at `path` when it passes names on (a line that
// starts with `export {` or `export *`) where its language binds another
// file's names only by import; none otherwise.
std::optional<FileImports> passingImports(std::string_view path, std::string_view body);

class PassingFiles {
public:
    PassingFiles() = default;
    // Adds a file that passingImports found passing names on; files are
    // added in document order.
    void add(std::string_view path, FileImports imports) { files_.emplace_back(path, std::move(imports)); }
    // The files among `paths` of the language family of `extension` whose
    // lines pass names on (a line that starts with `export {` or `export *`),
    // where that language binds another file's names only by import.
    PassingFiles(std::span<const std::string_view> paths,
                 const std::function<std::string_view(uint32_t document)>& body_of, std::string_view extension);

    // The files that pass on `name` of the file at `path`, directly or
    // through others.
    std::vector<std::string_view> passing(std::string_view name, std::string_view path) const;

    // The files that pass on the whole module at `path` under a name, with
    // that name (`export * as util from './util'`: util), directly or
    // through others.
    std::vector<std::pair<std::string_view, std::string_view>> passingModule(std::string_view path) const;

private:
    std::vector<std::pair<std::string_view, FileImports>> files_;  // path, what it binds
};

}  // namespace prask
