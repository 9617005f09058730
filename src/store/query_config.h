// One query against a handle, as the search entries describe it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/paths/path_filters.h"

namespace prask::store {

struct QueryConfig {
    std::string_view pattern;
    uint64_t contextBefore = 0;
    uint64_t contextAfter = 0;
    uint64_t lineLimit = 0;
    bool lineLimitSet = false;
    // Path scope and filters; the exported entries leave all of it empty.
    std::vector<std::string_view> typeGlobs;
    std::vector<std::string_view> includeGlobs;
    std::vector<std::string_view> excludeGlobs;
    std::vector<std::string_view> pathPrefixes;
    uint8_t includeClasses = 0;
    uint8_t excludeClasses = 0;
    bool fixedStrings = false;
    bool ignoreCase = false;
    bool smartCase = false;
    bool wholeWord = false;
    bool usePcre2 = false;
    bool invertMatch = false;
    bool unicode = true;
    bool indexedQuery = false;

    // The path filters, viewing this config's lists.
    PathFilters pathFilters() const {
        return {typeGlobs, includeGlobs, excludeGlobs, pathPrefixes, includeClasses, excludeClasses};
    }
};

// A step that cannot answer a query refuses with one of these (3 bits) rather
// than failing; the caller answers another way or reports the refusal.
enum class RefusalReason : uint8_t {
    UnsupportedPattern = 0,
    IndexCannotAnswer = 1,
};

}  // namespace prask::store
