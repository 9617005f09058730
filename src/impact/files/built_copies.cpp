#include "impact/files/built_copies.h"

#include <algorithm>

#include "impact/languages/language_profile.h"

namespace prask {
namespace {

std::string_view baseName(std::string_view stem) { return stem.substr(stem.rfind('/') + 1); }  // npos + 1 == 0

size_t folderCount(std::string_view stem) { return static_cast<size_t>(std::ranges::count(stem, '/')); }

// How many trailing components two paths share (`scan/lexer` of
// `lib/src/scan/lexer` and `src/scan/lexer`: 2).
size_t sharedTail(std::string_view a, std::string_view b) {
    size_t shared = 0;
    for (;;) {
        const size_t a_slash = a.rfind('/'), b_slash = b.rfind('/');
        if (a.substr(a_slash + 1) != b.substr(b_slash + 1)) return shared;  // npos + 1 == 0
        ++shared;
        if (a_slash == std::string_view::npos || b_slash == std::string_view::npos) return shared;
        a = a.substr(0, a_slash);
        b = b.substr(0, b_slash);
    }
}

}  // namespace

void BuiltCopies::list() {
    listed_ = true;
    for (const std::string_view other : paths_) {
        // A source map is no source: its ending follows the mapped file's (`lexer.js.map`).
        const size_t dot = other.rfind('.');
        const LanguageProfile* mapped = dot == std::string_view::npos ? nullptr : listedProfileOf(other.substr(0, dot));
        if (mapped != nullptr && !mapped->built_map_suffix.empty() && other.substr(dot) == mapped->built_map_suffix) {
            beside_.insert(other);
            continue;
        }
        const LanguageProfile* language = listedProfileOf(other);
        if (language == nullptr) continue;
        for (const auto& [ending, declaration] : language->built_beside) {
            // The source's ending is the declaration's without its `.d` (`.d.ts`: `.ts`).
            const std::string_view source = declaration.substr(2);
            if (other.ends_with(declaration)) {
                beside_.insert(other);
            } else if (other.ends_with(source)) {
                const std::string_view stem = other.substr(0, other.size() - source.size());
                sources_[baseName(stem)].push_back(stem);
            }
        }
    }
}

// A source of the module: one of its name whose folders match the copy's
// but for the outermost of the shorter path (`lib/Option` and `src/Option`,
// `lib/src/scan/lexer` and `src/scan/lexer`, `v4/core/util` and
// `src/v4/core/util`).
bool BuiltCopies::holdsSource(std::string_view stem) const {
    const auto named = sources_.find(baseName(stem));
    if (named == sources_.end()) return false;
    return std::ranges::any_of(named->second, [&](std::string_view source) {
        return sharedTail(stem, source) >= std::min(folderCount(stem), folderCount(source));
    });
}

BuiltCopies::Judged BuiltCopies::judge(std::string_view path) {
    const LanguageProfile* language = listedProfileOf(path);
    if (language == nullptr) return {};
    for (const auto& [ending, declaration] : language->built_beside) {
        if (!path.ends_with(ending)) continue;
        if (!listed_) list();
        const std::string_view stem = path.substr(0, path.size() - ending.size());
        std::string wanted(path);
        wanted += language->built_map_suffix;
        const bool mapped = !language->built_map_suffix.empty() && beside_.contains(wanted);
        wanted.assign(stem);
        wanted += declaration;
        return {mapped || beside_.contains(wanted), mapped, holdsSource(stem)};
    }
    return {};
}

BuiltCopies::Kind BuiltCopies::kindOf(std::string_view path) {
    const Judged judged = judge(path);
    if (judged.beside && judged.source) return Kind::Copy;
    return judged.mapped ? Kind::Output : Kind::Authored;
}

}  // namespace prask
