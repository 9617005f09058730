#include "libface/query/query_options.h"

#include "prask.h"

namespace prask::libface {

store::QueryConfig queryOf(const void* pattern, size_t length, uint32_t flags, uint64_t maxCount, uint64_t before,
                           uint64_t after) {
    store::QueryConfig query;
    query.pattern = length == 0 ? std::string_view() : std::string_view(static_cast<const char*>(pattern), length);
    query.contextBefore = before;
    query.contextAfter = after;
    query.lineLimitSet = (flags & SEARCH_MAX_COUNT) != 0;
    query.lineLimit = query.lineLimitSet ? maxCount : 0;
    query.fixedStrings = (flags & SEARCH_FIXED_STRINGS) != 0;
    query.ignoreCase = (flags & SEARCH_IGNORE_CASE) != 0;
    query.wholeWord = (flags & SEARCH_WHOLE_WORDS) != 0;
    query.indexedQuery = (flags & SEARCH_INDEXED_QUERY) != 0;
    query.smartCase = (flags & SEARCH_SMART_CASE) != 0;
    query.invertMatch = (flags & SEARCH_INVERT_MATCH) != 0;
    query.unicode = (flags & SEARCH_NO_UNICODE) == 0;
    return query;
}

}  // namespace prask::libface
