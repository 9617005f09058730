/*
 * Answers from stored fields without searching; a non-PCRE2 regex with no engine yields false.
 */
#include "search/line_matches.h"

#include "pattern/pattern_engine.h"

namespace prask {

bool canMatchEmpty(const CompiledMatcher& matcher) {
    if (!matcher.is_regex) return matcher.needle.empty();
    if (matcher.is_pcre2) return matcher.matches_empty;
    return matcher.engine && matcher.engine->matches_empty;
}

}  // namespace prask
