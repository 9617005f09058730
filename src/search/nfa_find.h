// The NFA simulation in find mode: the leftmost-first match of a window, the
// engine that always decides where the faster finders give up. Each thread
// carries the position where its attempt began; a match drops every thread of
// lower priority, and the search ends once no thread of higher priority is
// left.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "search/match_span.h"
#include "search/pike_vm.h"

namespace prask {

struct NfaFindWindow {
    std::string_view haystack;  // its ends, not the window's, are the start and end of the text
    uint64_t start = 0;
    uint64_t end = 0;  // at most the haystack's length
    bool anchored = false;  // one attempt, at start
};

// Reads the program's nfa, start_nfa, multi_line, final_newline_ends_text and
// unicode_word.
std::optional<MatchSpan> findNfaMatch(const NfaMatchProgram& program, NfaScratch& scratch,
                                      const NfaFindWindow& window);

}  // namespace prask
