// In what order the dependency scan trusts the files that define a name:
// the seed's own file, then its project's files before those of the projects
// that enclose it (nested build folders are one project to their user), and
// within one project the files the seed's file includes or imports first, then
// authored before test and generated ones, then nearest by folders.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// The directories (ending in '/') of the project marker files ("go.mod",
// "CMakeLists.txt", ...) among `paths` that hold `seed_path`, nearest first;
// a marker at the top of the roots (a path without '/') adds the empty
// directory last. Empty when no marker holds the seed: then every root is
// its project.
std::vector<std::string_view> projectRoots(std::span<const std::string_view> paths, std::string_view seed_path);

// What the import and include lines of a body name: quoted or angle-bracketed
// paths (`#include "x.h"`, `require('./a')`, `import "fmt"`) and dotted
// modules as paths (`from pkg.util import f` names pkg/util).
std::vector<std::string> importedTargets(std::string_view body, const LanguageProfile& language);

// Whether `path` is a file an import target of the file at `from_path`
// names: the target, resolved against that file's folder or as written,
// is the path, the path without its extension (or its `/__init__.py`), or
// the path's folder (a Go package), matched whole or after a '/'.
bool namesPath(std::string_view target, std::string_view from_path, std::string_view path);

// How many folders up from the folder of `from` to the folder both paths
// share, and how many down from there to the folder of `to`.
struct FolderDistance {
    uint32_t up = 0;
    uint32_t down = 0;
};
FolderDistance folderDistance(std::string_view from, std::string_view to);

class NearestOrder {
public:
    NearestOrder() = default;
    // `roots` as projectRoots gives them, `targets` as importedTargets of the
    // seed's body; `paths` must outlive the order.
    // `language` is the seed's: its include folder and copy folders.
    NearestOrder(std::span<const std::string_view> paths, uint32_t seed_document, std::vector<std::string_view> roots,
                 std::vector<std::string> targets, const LanguageProfile& language = defaultProfile());

    // The index in the roots of the nearest project root that holds the
    // path; the roots' count when none does.
    size_t tier(uint32_t document) const;

    // Whether the seed's include or import lines load the file itself: a
    // target resolved against the seed's folder is its path (or that path
    // without its extension), or the file stands under the language's
    // include folder as the target (`<linux/spinlock.h>`:
    // include/linux/spinlock.h), or, for a target no include folder holds,
    // under any folder (`<not-cancel.h>`: sysdeps/generic/not-cancel.h);
    // never in a copy folder (tools/) that the seed is not in.
    bool includes(uint32_t document) const;

    // Whether the file lies in a copy folder of the seed's language that the
    // seed does not lie in: it ranks with tests and counts as no definer.
    bool copied(uint32_t document) const;

    // Whether an import or include target of the seed names the file (as
    // namesPath reads a target), so that the seed's file reaches it.
    bool named(uint32_t document) const;

    // A document's place: documents sort nearest first by it, equals by
    // index. In 16 bytes, a sort of every file of a tree being at stake:
    // `project` is another file than the seed's (bit 31) and the project
    // tier, `folders` unnamed (bit 31), test or generated (bit 30) and the
    // folders up (no path holds 2^30 of them).
    struct Key {
        uint32_t project = 0;
        uint32_t folders = 0;
        uint32_t down = 0;
        uint32_t document = 0;
        auto operator<=>(const Key&) const = default;
    };
    Key keyOf(uint32_t document) const;

    // Sorts document indices nearest first; equals by index.
    void sort(std::span<uint32_t> documents) const;

    // The outermost project root: every candidate lies under it.
    std::string_view outermostRoot() const { return roots_.empty() ? std::string_view{} : roots_.back(); }

private:
    bool copied(std::string_view path) const;

    std::span<const std::string_view> paths_;
    uint32_t seed_document_ = 0;
    std::vector<std::string_view> roots_;
    std::vector<std::string> target_forms_;  // each target resolved against the seed's folder, and as written
    std::vector<std::string> form_ends_;     // the last component of each form, sorted
    std::vector<std::string> resolved_targets_;  // each target resolved against the seed's folder
    std::vector<std::string> include_targets_;   // the include folder, '/' and each target; or the target alone
    std::span<const std::string_view> copy_folders_;  // none when the seed lies in one
};

}  // namespace prask
