/*
 * Translates the C interface's flag bits and numeric fields into the query configuration, without
 * validating them.
 */
#include "libface/query/query_options.h"

#include "prask.h"

namespace prask::libface {

store::QueryConfig queryOf(const void* pattern, size_t length, uint32_t flags, uint64_t maxCount, uint64_t before,
                           uint64_t after) {
    store::QueryConfig query;
    // The view borrows the caller's bytes, which must outlive the query; at length 0 the pointer
    // is not used.
    query.pattern = length == 0 ? std::string_view() : std::string_view(static_cast<const char*>(pattern), length);
    query.contextBefore = before;
    query.contextAfter = after;
    query.line_limit_set = (flags & SEARCH_MAX_COUNT) != 0;
    // Without the flag, maxCount is ignored and the limit stays 0.
    query.lineLimit = query.line_limit_set ? maxCount : 0;
    query.fixed_strings = (flags & SEARCH_FIXED_STRINGS) != 0;
    query.ignore_case = (flags & SEARCH_IGNORE_CASE) != 0;
    query.whole_word = (flags & SEARCH_WHOLE_WORDS) != 0;
    query.indexed_query = (flags & SEARCH_INDEXED_QUERY) != 0;
    query.smart_case = (flags & SEARCH_SMART_CASE) != 0;
    query.invert_match = (flags & SEARCH_INVERT_MATCH) != 0;
    // The one flag that switches something off: with no flags set, unicode is true.
    query.unicode = (flags & SEARCH_NO_UNICODE) == 0;
    return query;
}

}  // namespace prask::libface
