/*
 * Decides from a path and the filter lists alone whether a walk keeps, selects or explicitly
 * includes a file. The three filter tests first strip leading "./" pairs, so "./a.c" and "a.c" get
 * the same answer. Exclude globs override include globs throughout, but isWalkSelected still lets
 * a type glob select an excluded path; acceptWalkFile then drops it.
 */
#include "store/walks/walk_filters.h"

#include <span>
#include <string>

#include "store/paths/path_filters.h"

namespace prask::store {
namespace {

// Changes only the bytes 'A' to 'Z', whatever the locale, so the bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string lowered(std::string_view text) {
    std::string copy(text);
    for (char& byte : copy) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + ('a' - 'A'));
    }
    return copy;
}

bool anyMatchesFolded(std::span<const std::string> globs, std::string_view path) {
    for (const std::string& glob : globs) {
        if (matchPathGlobFolded(glob, path)) return true;
    }
    return false;
}

// The class number is the bit position: with mask 4, class 2 gives (4 >> 2) & 1 = 1 and is
// selected, while class 1 gives 2 & 1 = 0.
bool classSelected(uint8_t mask, std::string_view path) {
    return ((mask >> static_cast<unsigned>(classifyPath(path))) & 1) != 0;
}

}  // namespace

bool matchPathGlobFolded(std::string_view glob, std::string_view path) {
    return matchPathGlob(lowered(glob), lowered(path));
}

bool WalkFilters::active() const {
    return !type_globs.empty() || !type_not_globs.empty() || !include_globs.empty() ||
           !include_globs_folded.empty() || !exclude_globs.empty() || any_type || known_types_excluded ||
           (include_classes & 7) != 0 || (exclude_classes & 7) != 0;
}

bool isExplicitlyIncluded(const WalkFilters& filters, std::string_view path) {
    path = withoutDotSlashes(path);
    if (filters.include_globs.empty() && filters.include_globs_folded.empty()) return false;
    if (anyGlobMatches(filters.exclude_globs, path)) return false;
    return anyGlobMatches(filters.include_globs, path) || anyMatchesFolded(filters.include_globs_folded, path);
}

bool isWalkSelected(const WalkFilters& filters, std::string_view path) {
    path = withoutDotSlashes(path);
    if (isExplicitlyIncluded(filters, path)) return true;
    if (anyGlobMatches(filters.type_globs, path)) return true;
    return filters.any_type && matchesAnyFileType(path);
}

bool acceptWalkFile(const WalkFilters& filters, std::string_view path) {
    path = withoutDotSlashes(path);
    if (anyGlobMatches(filters.exclude_globs, path)) return false;
    // Once either include list has a glob, its verdict is final, and types and classes are not
    // consulted.
    if (!filters.include_globs.empty() || !filters.include_globs_folded.empty()) {
        return anyGlobMatches(filters.include_globs, path) || anyMatchesFolded(filters.include_globs_folded, path);
    }
    if (anyGlobMatches(filters.type_not_globs, path)) return false;
    if ((filters.exclude_classes & 7) != 0 && classSelected(filters.exclude_classes, path)) return false;
    if (filters.known_types_excluded && matchesAnyFileType(path)) return false;
    const bool classes = (filters.include_classes & 7) != 0;
    // With nothing that selects, a file that survived the drops above is kept.
    if (filters.type_globs.empty() && !filters.any_type && !classes) return true;
    if (anyGlobMatches(filters.type_globs, path)) return true;
    if (classes) {
        const bool inClass = classSelected(filters.include_classes, path);
        // Falls through only when any_type is set and the class missed, so a known type can still
        // save the file. With include_classes 2 and any_type clear, a class 0 file is dropped
        // here.
        if (!filters.any_type || inClass) return inClass;
    } else if (!filters.any_type) {
        return false;
    }
    return matchesAnyFileType(path);
}

}  // namespace prask::store
