// The import paths by which a package's own files name each other through
// the package's name, where the language's manifest gives one (JavaScript's
// `package.json`): `import { $ZodType } from 'zod/v4/core'` inside zod is
// its `src/v4/core/index.ts`, as the manifest's `exports` map or its folder
// layout (`zod/v4/core/api` for `src/v4/core/api.ts`) says.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

class PackageNames {
public:
    PackageNames() = default;
    // The manifests of `language` among `paths`, their bodies read with `body_of`.
    PackageNames(std::span<const std::string_view> paths,
                 const std::function<std::string_view(uint32_t document)>& body_of, const LanguageProfile& language);

    // Adds to `out` (each once) the import paths, as a file of the package
    // writes them without a JavaScript file's ending, that name the file at
    // `path`: through the manifest's map (`zod/v4/core` for its
    // `src/v4/core/index.ts`), and by the file's place below the package's
    // folder, a build or source folder (`src/`, `dist/`, `lib/`) left out
    // (`zod/v4/core/api`; an `index` file's folder, `zod/v4/core`).
    void addNamesOf(std::string_view path, std::vector<std::string>& out) const;

    bool empty() const { return packages_.empty(); }

private:
    struct Entry {
        std::string subpath;  // "." or "./core"
        std::string target;   // its file as a key (below)
    };
    struct Package {
        std::string folder;  // "" at the top
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Package> packages_;
};

// The import paths by which the package's own files name the file at `path`
// or one of the files that pass its names on.
std::vector<std::string> ownNames(const PackageNames& packages, std::string_view path,
                                  std::span<const std::string_view> passed_by);

}  // namespace prask
