// The yes-or-no questions every caller asks of a compiled pattern: does a
// buffer hold a match, does one line match, is a span a whole word. Behind
// them stand two cascades of the own engine's parts, one for a single line and
// one for a buffer of lines, each asking the cheapest part first and stopping
// at the first that decides, and a line-by-line driver for PCRE2. Lines end
// at '\n' alone. PCRE2 errors, its limits included, count as no match.
#pragma once

#include <cstdint>
#include <string_view>

#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"

namespace prask {

bool containsMatch(const CompiledMatcher& matcher, std::string_view haystack, SearchScratch& scratch);

// Each line of the haystack on its own; an empty last line after a final
// '\n' is not tried.
bool containsMatchByLine(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view haystack);

// One line (or a text taken as lines by an own engine whose matches never
// cross a '\n'); the empty text is tried too.
bool isMatch(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view line);

// The own-engine cascade for one line; `scratch` is the engine's first half.
bool matchLine(const PatternEngine& engine, EngineScratch& scratch, std::string_view text);

// The own-engine cascade for a buffer of lines: true when any line matches.
// With include_empty_last_line, the empty line after a final '\n' (or the
// empty buffer itself) is tried as well.
bool matchLines(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer,
                bool include_empty_last_line);

// The part of a cascade that gave its answer. When a buffer is asked line by
// line, the part that answered for the last line asked; NoLine when the
// buffer held no line to ask.
enum class MatchRoute : uint8_t {
    AlwaysMatches,
    Prefilter,
    Needle,
    ClassRun,
    LineFilter,
    ShuffleDfa,
    Bitstream,
    DenseLine,       // one line through the dense DFA
    DenseWordStart,  // one line through the dense DFA with word looks
    DenseBuffer,     // every line of a buffer through the dense DFA
    LazyDfa,
    Nfa,
    NoLine,
};

struct RoutedMatch {
    bool matched = false;
    MatchRoute route = MatchRoute::NoLine;
};

// matchLine and matchLines, telling which part answered.
RoutedMatch matchLineRouted(const PatternEngine& engine, EngineScratch& scratch, std::string_view text);
RoutedMatch matchLinesRouted(const PatternEngine& engine, EngineScratch& scratch, std::string_view buffer,
                             bool include_empty_last_line);

// Whether text[start, end) has no word character right before or after it.
// In Unicode mode characters beyond ASCII are decoded; malformed UTF-8 next
// to the span fails the test.
bool isWholeWordAt(bool unicode, std::string_view text, uint64_t start, uint64_t end);

}  // namespace prask
