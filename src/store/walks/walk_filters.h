// What a walk's glob lists, file types and file classes decide about one
// entry, given its display path (leading "./" pairs are not looked at). The
// walker keeps an ignored entry only when it is explicitly included, a hidden
// one only when it is selected, and hands a file to its action only when
// acceptWalkFile keeps it. Pure functions: workers call them concurrently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prask::store {

// The walk's file filters. Empty lists and clear flags impose nothing.
struct WalkFilters {
    std::vector<std::string> type_globs;            // a file matching one is selected
    std::vector<std::string> type_not_globs;        // a file matching one is dropped (without include globs)
    std::vector<std::string> include_globs;         // compared byte for byte
    std::vector<std::string> include_globs_folded;  // compared ignoring ASCII letter case
    std::vector<std::string> exclude_globs;         // a match always drops the file
    bool any_type = false;                          // a file of any built-in type is selected
    bool known_types_excluded = false;              // a file of any built-in type is dropped (without include globs)
    uint8_t include_classes = 0;                    // low 3 bits: files of a set class are selected
    uint8_t exclude_classes = 0;                    // low 3 bits: files of a set class are dropped

    // Whether any list or flag is set, so that the file filter must be asked.
    bool active() const;
};

// The file filter: exclude globs drop; include globs, when given, alone decide;
// then rejected types, excluded classes, excluded known types, and the
// selected types and classes when any is given.
bool acceptWalkFile(const WalkFilters& filters, std::string_view path);

// An include glob (exact or folded) matches and no exclude glob does.
bool isExplicitlyIncluded(const WalkFilters& filters, std::string_view path);

// Explicitly included, or of a selected type (a type glob, or any built-in
// type when any_type is set).
bool isWalkSelected(const WalkFilters& filters, std::string_view path);

// matchPathGlob with ASCII letters of the glob and the path lowered.
bool matchPathGlobFolded(std::string_view glob, std::string_view path);

}  // namespace prask::store
