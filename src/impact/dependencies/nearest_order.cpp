#include "impact/dependencies/nearest_order.h"

#include <algorithm>
#include <array>
#include <optional>

#include "impact/dependencies/dependency_sources.h"
#include "impact/files/file_class.h"

namespace prask {
namespace {

constexpr std::array<std::string_view, 12> kProjectMarkerFiles = {
    "go.mod",     "mix.exs",      "pom.xml",       "Gemfile",       "setup.py",       "build.zig",
    "Cargo.toml", "package.json", "build.zig.zon", "Package.swift", "pyproject.toml", "CMakeLists.txt"};

bool isProjectMarker(std::string_view base) {
    return std::find(kProjectMarkerFiles.begin(), kProjectMarkerFiles.end(), base) != kProjectMarkerFiles.end();
}

// The path is `name`, or ends with '/' and `name`.
bool endsWithComponents(std::string_view path, std::string_view name) {
    if (name.empty() || !path.ends_with(name)) return false;
    return path.size() == name.size() || path[path.size() - name.size() - 1] == '/';
}

// The path without the extension of its base name.
std::string_view stemOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? path
                                                                                              : path.substr(0, dot);
}

// The target of one import line: the first quoted or angle-bracketed text,
// else the module word after the keyword with '.' and "::" read as '/'.
std::string importTarget(std::string_view line) {
    const size_t open = line.find_first_of("\"'<");
    if (open != std::string_view::npos) {
        const char close = line[open] == '<' ? '>' : line[open];
        const size_t end = line.find(close, open + 1);
        if (end == std::string_view::npos) return {};
        return std::string(line.substr(open + 1, end - open - 1));
    }
    // `from pkg.util import f`, `import a.b.C;`, `use crate::a::b;`: the word after the keyword.
    size_t start = line.find_first_of(" \t");
    if (start == std::string_view::npos) return {};
    start = line.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) return {};
    const size_t end = std::min(line.find_first_of(" \t;,({", start), line.size());
    std::string target;
    for (size_t i = start; i < end; ++i) {
        if (line[i] == ':' && i + 1 < end && line[i + 1] == ':') {
            target += '/';
            ++i;
        } else {
            target += line[i] == '.' ? '/' : line[i];
        }
    }
    // Relative dots (`from .mod import`) lead the target: what follows is matched after a '/'.
    const size_t first = target.find_first_not_of('/');
    return first == std::string::npos ? std::string() : target.substr(first);
}

// The forms a target may take in a path: resolved against the importing
// file's folder, and as written.
std::vector<std::string> targetForms(std::string_view target, std::string_view from_path) {
    std::vector<std::string> forms;
    if (auto resolved = resolveImportPath(from_path, target)) forms.push_back(std::move(*resolved));
    forms.emplace_back(target);
    return forms;
}

// What follows the last '/' of a path, or the whole path.
std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }  // npos + 1 == 0

// The path is the form, or without its extension, or its folder is (a Go package).
bool namesPathAs(std::string_view form, std::string_view path) {
    return endsWithComponents(path, form) || endsWithComponents(stemOf(path), form) ||
           endsWithComponents(folderOf(path), form);
}

}  // namespace

std::vector<std::string_view> projectRoots(std::span<const std::string_view> paths, std::string_view seed_path) {
    std::vector<std::string_view> roots;
    bool top = false;
    for (const std::string_view path : paths) {
        const size_t slash = path.rfind('/');
        if (!isProjectMarker(slash == std::string_view::npos ? path : path.substr(slash + 1))) continue;
        if (slash == std::string_view::npos) {
            top = true;
            continue;
        }
        const std::string_view directory = path.substr(0, slash + 1);
        if (seed_path.starts_with(directory)) roots.push_back(directory);
    }
    std::ranges::sort(roots, [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    if (top && !roots.empty()) roots.emplace_back();
    return roots;
}

std::vector<std::string> importedTargets(std::string_view body, const LanguageProfile& language) {
    std::vector<std::string> targets;
    for (const std::string_view line : importLinesOf(body, language)) {
        std::string target = importTarget(line);
        if (!target.empty() && std::ranges::find(targets, target) == targets.end()) targets.push_back(std::move(target));
    }
    return targets;
}

bool namesPath(std::string_view target, std::string_view from_path, std::string_view path) {
    return std::ranges::any_of(targetForms(target, from_path),
                               [path](const std::string& form) { return namesPathAs(form, path); });
}

FolderDistance folderDistance(std::string_view from, std::string_view to) {
    std::string_view a = folderOf(from);
    std::string_view b = folderOf(to);
    auto components = [](std::string_view folder) {
        return folder.empty() ? 0u : static_cast<uint32_t>(std::ranges::count(folder, '/') + 1);
    };
    // Drop the folders both begin with, one whole component at a time.
    while (!a.empty() && !b.empty()) {
        const std::string_view first_a = a.substr(0, a.find('/'));
        if (first_a != b.substr(0, b.find('/'))) break;
        a.remove_prefix(std::min(a.size(), first_a.size() + 1));
        b.remove_prefix(std::min(b.size(), first_a.size() + 1));
    }
    return {components(a), components(b)};
}

NearestOrder::NearestOrder(std::span<const std::string_view> paths, uint32_t seed_document,
                           std::vector<std::string_view> roots, std::vector<std::string> targets,
                           const LanguageProfile& language)
    : paths_(paths), seed_document_(seed_document), roots_(std::move(roots)) {
    if (!inFolders(paths[seed_document], language.copy_folders)) copy_folders_ = language.copy_folders;
    std::vector<std::string> included;               // the include folder's form of each target
    std::vector<std::optional<std::string>> beside;  // each target resolved against the seed's folder
    for (const std::string& target : targets) {
        for (std::string& form : targetForms(target, paths[seed_document])) {
            form_ends_.emplace_back(lastComponent(form));
            target_forms_.push_back(std::move(form));
        }
        beside.push_back(resolveImportPath(paths[seed_document], target));
        if (beside.back()) resolved_targets_.push_back(*beside.back());
        if (!language.include_folder.empty()) included.push_back(std::string(language.include_folder) + '/' + target);
    }
    // A target that neither an include folder nor the seed's folder holds is found in the folders that hold it.
    std::vector<bool> held(included.size(), false);
    for (const std::string_view path : paths_) {
        for (size_t i = 0; i < included.size(); ++i) {
            held[i] = held[i] || (endsWithComponents(path, included[i]) && !copied(path)) || path == beside[i];
        }
    }
    for (size_t i = 0; i < included.size(); ++i) {
        include_targets_.push_back(held[i] ? std::move(included[i]) : targets[i]);
    }
    std::ranges::sort(form_ends_);
}

bool NearestOrder::copied(std::string_view path) const { return inFolders(path, copy_folders_); }

size_t NearestOrder::tier(uint32_t document) const {
    const std::string_view path = paths_[document];
    for (size_t i = 0; i < roots_.size(); ++i) {
        if (path.starts_with(roots_[i])) return i;
    }
    return roots_.size();
}

bool NearestOrder::includes(uint32_t document) const {
    const std::string_view path = paths_[document];
    if (copied(path)) return false;
    auto loads = [path](const std::string& target) { return path == target || stemOf(path) == target; };
    return std::ranges::any_of(resolved_targets_, loads) ||
           std::ranges::any_of(include_targets_,
                               [path](const std::string& target) { return endsWithComponents(path, target); });
}

bool NearestOrder::named(uint32_t document) const {
    const std::string_view path = paths_[document];
    if (copied(path)) return false;
    // A text ending in a form has the form's last component for its own: most paths are passed over on that.
    auto ends_a_form = [this](std::string_view text) {
        return std::ranges::binary_search(form_ends_, lastComponent(text), std::less<>());
    };
    if (!ends_a_form(path) && !ends_a_form(stemOf(path)) && !ends_a_form(folderOf(path))) return false;
    return std::ranges::any_of(target_forms_, [path](const std::string& form) { return namesPathAs(form, path); });
}

NearestOrder::Key NearestOrder::keyOf(uint32_t document) const {
    const std::string_view path = paths_[document];
    const std::string_view seed_path = paths_[seed_document_];
    const FolderDistance distance = folderDistance(seed_path, path);
    const uint32_t project = uint32_t{path != seed_path} << 31 | static_cast<uint32_t>(tier(document));
    const uint32_t folders =
        uint32_t{!named(document)} << 31 | uint32_t{isTestOrGeneratedPath(path)} << 30 | distance.up;
    return {project, folders, distance.down, document};
}

void NearestOrder::sort(std::span<uint32_t> documents) const {
    std::vector<Key> keys;
    keys.reserve(documents.size());
    for (const uint32_t document : documents) keys.push_back(keyOf(document));
    std::ranges::sort(keys);
    for (size_t i = 0; i < documents.size(); ++i) documents[i] = keys[i].document;
}

}  // namespace prask
