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
    bool line_limit_set = false;
    // Path scope and filters; the exported entries leave all of it empty.
    std::vector<std::string_view> type_globs;
    std::vector<std::string_view> include_globs;
    std::vector<std::string_view> exclude_globs;
    std::vector<std::string_view> path_prefixes;
    uint8_t includeClasses = 0;
    uint8_t excludeClasses = 0;
    bool fixed_strings = false;
    bool ignore_case = false;
    bool smart_case = false;
    bool whole_word = false;
    bool use_pcre2 = false;
    bool invert_match = false;
    bool unicode = true;
    bool indexed_query = false;

    // The path filters, viewing this config's lists.
    PathFilters pathFilters() const {
        return {type_globs, include_globs, exclude_globs, path_prefixes, includeClasses, excludeClasses};
    }
};

// A step that cannot answer a query refuses with one of these (3 bits) rather
// than failing; the caller answers another way or reports the refusal.
enum class RefusalReason : uint8_t {
    UnsupportedPattern = 0,
    IndexCannotAnswer = 1,
    // Waiting for the index's lock would close a cycle of threads waiting for
    // each other's locks: searches started from callbacks of other searches.
    WaitCycle = 2,
};

}  // namespace prask::store
