// What a walk's glob lists, file types and file classes decide about one
// entry, given its display path (leading "./" pairs are not looked at). The
// walker keeps an ignored entry only when it is explicitly included, a hidden
// one only when it is selected, and hands a file to its action only when
// acceptWalkFile keeps it. Pure functions: workers call them concurrently.
#pragma once

#include <string_view>

#include "store/walks/search_settings.h"

namespace prask::store {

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
