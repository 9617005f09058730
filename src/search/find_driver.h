// Where the next match lies: findMatchFrom gives the span of the next match at
// or after a start offset, and the find driver does the work for the own
// engine inside one window, with the cheapest engine that can report exact
// bounds: a literal search for a literal or an alternation of literals, the
// class-run finder, the bounds-finding lazy DFA, and the NFA simulation, which
// always decides. Spans follow leftmost-first semantics: the leftmost start
// wins, and among matches starting there the one the pattern prefers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pattern/compiled_matcher.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"
#include "pattern/nfa/bounds_program.h"
#include "search/engine_scratch.h"
#include "search/match_span.h"
#include "search/pike_vm.h"
#include "search/search_scratch.h"

namespace prask {

// What the driver reads of an own engine.
struct FindProgram {
    LiteralList literal_set;  // not empty: the whole pattern is this alternation, in its order
    const ClassRunRecord* class_run = nullptr;  // none: no class run
    NeedleRecord required_literal;  // present: every match contains it
    bool skip_lines_by_literal = false;  // per-line searches skip lines that lack the required literal
    bool line_strategy = false;          // matches never cross a '\n': each line is searched as a text
    NfaMatchProgram nfa;  // reads nfa, start_nfa, multi_line, final_newline_ends_text, unicode_word, no_restart
    const BoundsRecord* bounds_dfa = nullptr;
    ByteSetPlan start_skip_set;  // the bytes that can leave the bounds DFA's start state
    bool plan_pairs = true;      // a single literal is searched with a calibrated byte pair
};

// The driver's view of an own engine: lines are searched one by one unless a
// multi-line pattern can match a '\n'.
FindProgram findProgramOf(const PatternEngine& engine);

struct SearchWindow {
    std::string_view haystack;  // its ends are the start and end of the text for anchors
    uint64_t start = 0;
    uint64_t end = 0;  // clamped to the haystack's length
};

// The skip set worth handing to the bounds DFA: the start skip set when it is
// not empty and rare enough (score from 262,144 on).
const ByteSetPlan* selectSkipByteSet(const FindProgram& program);

// The next match of an own engine inside the window; `scratch` must be a
// span-finding half.
std::optional<MatchSpan> findMatchInWindow(const FindProgram& program, EngineScratch& scratch,
                                           const SearchWindow& window);

// The line of a haystack in which a find loop's last match lay. Searching
// from inside it again starts from its known bounds instead of walking out to
// them, which would make the matches of one long line cost time in the square
// of its length. A loop keeps one cursor per haystack, fresh when it starts.
struct FindCursor {
    uint64_t start = 0;
    uint64_t end = 0;  // the line's '\n', or the haystack's end
    bool known = false;
};

// The next match of an own engine at or after `start`, line by line when its
// matches never cross a '\n'. `cursor`, when given, carries the line's bounds
// from one call of a find loop to the next.
std::optional<MatchSpan> findEngineMatchFrom(const FindProgram& program, EngineScratch& scratch,
                                             std::string_view haystack, uint64_t start,
                                             FindCursor* cursor = nullptr);

// The next match of a PCRE2 matcher at or after `start`. Errors of PCRE2,
// its limits included, count as no match.
std::optional<MatchSpan> findPcre2MatchFrom(const CompiledMatcher& matcher, Pcre2Scratch& scratch,
                                            std::string_view haystack, uint64_t start);

// The next match of any matcher at or after `start`: a plain literal is
// searched byte for byte; PCRE2 and own-engine matchers need a span-finding
// half (a whole-word matcher's second half, or createSecondScratch). A find
// loop over one haystack passes its cursor (see FindCursor).
std::optional<MatchSpan> findMatchFrom(const CompiledMatcher& matcher, ScratchHalf* scratch,
                                       std::string_view haystack, uint64_t start, FindCursor* cursor = nullptr);

// findMatchFrom for loops of many calls: an own engine's FindProgram is made
// once, when the finder is, instead of at every call. The matcher must
// outlive the finder.
class MatchFinder {
public:
    explicit MatchFinder(const CompiledMatcher& matcher);

    const CompiledMatcher& matcher() const { return *matcher_; }

    std::optional<MatchSpan> find(ScratchHalf* scratch, std::string_view haystack, uint64_t start,
                                  FindCursor* cursor = nullptr) const;

private:
    const CompiledMatcher* matcher_;
    std::optional<FindProgram> program_;  // own-engine matchers only
};

// The next match at or after `start` with the haystack searched as one text,
// so that a match may hold a '\n' wherever the pattern can step over one, as
// PCRE2 searches always. `^` and `$` of a line-mode own engine then hold at the
// haystack's ends only.
std::optional<MatchSpan> findTextMatchFrom(const CompiledMatcher& matcher, ScratchHalf* scratch,
                                           std::string_view haystack, uint64_t start, FindCursor* cursor = nullptr);

}  // namespace prask
