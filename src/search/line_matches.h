// The matches of one line as a reader sees them: the library's line scan and
// the search mode's printers both take a line's spans from here, so the two
// faces never differ on which matches a line shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pattern/compiled_matcher.h"
#include "search/find_driver.h"
#include "search/match_entry.h"
#include "search/match_span.h"

namespace prask {

struct LineMatchRule {
    bool word = false;          // a match counts only as a whole word
    bool unicode = false;       // which characters the word test takes for word characters
    bool unterminated = false;  // no terminator follows the line: it ends its file or buffer
    // Every match starts at the line's first byte (a line-anchored pattern
    // over a line without a '\n'): the first search answers for the line.
    bool first_byte_only = false;
};

// Whether the matcher matches an empty line.
bool canMatchEmpty(const CompiledMatcher& matcher);

// Visits the accepted matches of `line` in order until `visit` returns false.
// A match that fails the word test is passed over and the search goes on one
// byte after its start, so a later occurrence that overlaps it still counts.
// An empty match is accepted only when the matcher can match an empty line,
// the match does not touch the previous accepted one, and it is not at the
// end of an unterminated line. Returns whether the line holds a match that
// passes the word test, accepted or not: that makes it a matching line, so
// "$" selects a file's unterminated last line although it shows no span there.
template <typename Visit>
bool forEachAcceptedLineMatch(const MatchFinder& finder, ScratchHalf* scratch, std::string_view line,
                              LineMatchRule rule, Visit&& visit) {
    const bool can_match_empty = canMatchEmpty(finder.matcher());
    bool found = false;
    bool first = true;
    uint64_t previous_end = 0;
    FindCursor cursor;
    for (uint64_t start = 0; start <= line.size();) {
        if (rule.first_byte_only && start > 0) break;
        const std::optional<MatchSpan> match = finder.find(scratch, line, start, &cursor);
        if (!match) break;
        const MatchSpan span = *match;
        if (rule.word && !isWholeWordAt(rule.unicode, line, span.start, span.end)) {
            start = span.start + 1;
            continue;
        }
        found = true;
        if (span.start == span.end) {
            start = span.start + 1;
            const bool accepted = can_match_empty && (first || span.start != previous_end) &&
                                  !(rule.unterminated && span.start == line.size());
            if (!accepted) continue;
        } else {
            start = span.end;
        }
        first = false;
        previous_end = span.end;
        if (!visit(span)) break;
    }
    return found;
}

// The same with a finder made for this line.
template <typename Visit>
bool forEachAcceptedLineMatch(const CompiledMatcher& matcher, ScratchHalf* scratch, std::string_view line,
                              LineMatchRule rule, Visit&& visit) {
    return forEachAcceptedLineMatch(MatchFinder(matcher), scratch, line, rule, std::forward<Visit>(visit));
}

}  // namespace prask
