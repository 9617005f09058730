/*
 * Finds the modules that re-export names, and follows a name through them from its definition.
 * Files are first filtered by language, by path and by a scan for export lines, so that imports
 * are parsed only for those that can pass names on. passing then searches outwards from the
 * defining file through the stored imports, and passingModule starts such a search from each file
 * that binds the whole module to a name. The stored paths are views, so the caller's path text
 * must outlive the object and the results.
 */
#include "impact/reach/passing_files.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/files/file_class.h"

namespace prask {
namespace {

// How many files a name may pass through on its way (an `index` of a
// folder of `index` files).
constexpr int kMostHops = 4;

// Whether a line of `body` starts, after blanks, with `export {` or `export *`.
bool passesNames(std::string_view body) {
    // Each hit is checked on both sides: back over blanks to the line's start, then on to the
    // brace or star. `export const` and `exported` fail the second check and the search goes on.
    for (size_t at = body.find("export"); at != std::string_view::npos; at = body.find("export", at + 6)) {
        size_t start = at;
        while (start > 0 && isBlank(byteAt(body, start - 1))) --start;
        if (start > 0 && body[start - 1] != '\n') continue;
        size_t next = at + 6;
        while (next < body.size() && isBlank(byteAt(body, next))) ++next;
        if (next < body.size() && (body[next] == '{' || body[next] == '*')) return true;
    }
    return false;
}

}  // namespace

std::optional<FileImports> passingImports(std::string_view path, std::string_view body) {
    const LanguageProfile& language = profileOf(path);
    if (!language.bare_names_bound || language.add_import_bindings == nullptr || !isSourcePath(path) ||
        !passesNames(body)) {
        return std::nullopt;
    }
    return FileImports(path, body, language);
}

PassingFiles::PassingFiles(std::span<const std::string_view> paths,
                           const std::function<std::string_view(uint32_t document)>& body_of,
                           std::string_view extension) {
    const LanguageProfile& language = profileOf(extension);
    if (!language.bare_names_bound || language.add_import_bindings == nullptr) return;
    for (uint32_t document = 0; document < paths.size(); ++document) {
        const std::string_view path = paths[document];
        if (!sharesLanguage(path, extension) || !isSourcePath(path)) continue;
        const std::string_view body = body_of(document);
        // The file's own profile is used, since files of one language family may have different
        // ones.
        if (passesNames(body)) files_.emplace_back(path, FileImports(path, body, profileOf(path)));
    }
}

std::vector<std::string_view> PassingFiles::passing(std::string_view name, std::string_view path) const {
    std::vector<std::string_view> found;
    std::vector<std::string_view> reached{path};
    // Each round looks only for files that import from those the last round found. With
    // `core/index.ts` passing on `m.ts`, and `index.ts` passing on `core/index.ts`, round one
    // finds the first, round two the second, and round three adds nothing and ends the search.
    for (int hop = 0; hop < kMostHops; ++hop) {
        const size_t before = found.size();
        for (const auto& [file, imports] : files_) {
            // Skipping files already found also keeps two modules that re-export each other from
            // being followed in circles.
            if (file == path || std::ranges::find(found, file) != found.end()) continue;
            const bool passes = std::ranges::any_of(reached, [&](std::string_view target) {
                return imports.bindsTo(name, target) || imports.bindsTo("*", target);
            });
            if (passes) found.push_back(file);
        }
        if (found.size() == before) break;
        reached.assign(found.begin() + static_cast<std::ptrdiff_t>(before), found.end());
    }
    return found;
}

std::vector<std::pair<std::string_view, std::string_view>> PassingFiles::passingModule(std::string_view path) const {
    std::vector<std::pair<std::string_view, std::string_view>> found;  // name, file
    for (const auto& [file, imports] : files_) {
        if (file == path) continue;
        for (const std::string_view name : imports.namesBoundTo(path)) {
            // A plain `export *` passes on the module's names but gives the module itself none.
            if (name == "*") continue;
            found.emplace_back(name, file);
            // From here on the module travels as an ordinary name of `file`, so the search for
            // names applies. Pairs are not checked for repeats.
            for (const std::string_view further : passing(name, file)) found.emplace_back(name, further);
        }
    }
    return found;
}

}  // namespace prask
