// The line lazy DFA: whether a line, or a buffer of '\n'-separated lines,
// holds a match, stepping through a lazy DFA cache that grows as the search
// meets new transitions. The cache runs under a memory budget: a cache that
// fills while it still serves at least four lookups per state it built is
// rebuilt from scratch at the start of the next call (a limited number of
// times); otherwise the step that found it full is undecided. Once the cache
// has been rebuilt, or has filled twice, a fill makes the lazy DFA give up for
// the rest of the search: every call answers undecided, so the caller falls
// back to the NFA simulation.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/forms/lazy_dfa_program.h"
#include "pattern/dfa/lazy_dfa_cache.h"
#include "search/match_verdict.h"

namespace prask {

// One per search scratch (one thread); state ids are valid only until the
// next call, since a rebuild reuses them.
struct LazySearch {
    const LazyDfaProgram* program = nullptr;
    LazyDfaCache cache;
    uint64_t budget = 0;  // bytes: at least the cache's size right after creation
    uint8_t max_resets = 0;
    uint64_t states_since_reset = 0;
    uint64_t lookups_since_reset = 0;
    uint64_t memory_at_reset = 0;
    uint32_t start_state = 0;
    uint32_t word_start_state = 0;  // a line whose first byte is a word byte
    bool empty_matches = false;
    bool gave_up = false;
    uint8_t resets_done = 0;
    uint8_t times_full = 0;  // saturates at 255
    bool reset_requested = false;
    // The scan's own copy of the FollowOther and FollowEnd tables, filled as
    // transitions are used: entry = target x class count, with kAttention
    // set when the target matches; kUnknownTransition when not copied yet.
    // Stepping on row offsets keeps a multiplication out of the loop that
    // carries the state from byte to byte. Emptied by every rebuild.
    std::pmr::vector<uint32_t> scan_next;
    std::pmr::vector<uint32_t> scan_end;
    // For programs of at most kPairClassLimit classes, the scan also steps
    // two bytes at a time: entry = target x pair_row_size (the class count
    // rounded up to a power of two, squared), indexed by the row plus the
    // pair of classes; filled only for pairs of known steps that do not
    // match, so it halves the chain of loads over plain text. Emptied by
    // every rebuild.
    std::pmr::vector<uint32_t> scan_pair;
};

inline constexpr uint32_t kPairClassLimit = 8;

// The budget a search scratch gives its lazy DFA: 64 bytes per NFA state,
// between 1 MiB and 4 MiB; and the rebuilds it allows.
uint64_t lazySearchBudget(uint64_t nfa_count);
inline constexpr uint8_t kLazySearchResets = 2;

Result<LazySearch> createLazySearch(std::pmr::memory_resource* memory, const LazyDfaProgram& program,
                                    uint64_t budget, uint8_t max_resets);

// False when the lazy DFA has given up (or a due rebuild failed); otherwise
// performs a requested rebuild and returns true.
bool resetLazyCacheIfDue(LazySearch& search);

// One transition under the budget; nothing when no step was possible (budget
// exhausted, rebuild requested, or given up).
std::optional<uint32_t> stepLazyDfa(LazySearch& search, uint32_t state, uint16_t byte_class, FollowKind follow);

// One line, for programs without word looks.
MatchVerdict matchLineLazyDfa(LazySearch& search, std::string_view line);
// One line, for programs with word looks.
MatchVerdict matchLineLazyDfaWord(LazySearch& search, std::string_view line);
// A buffer of lines (a line ends at '\n' or at the end; the '\n' belongs to no
// line), for programs without word looks: matched when any line matches.
MatchVerdict matchLinesLazyDfa(LazySearch& search, std::string_view buffer);

}  // namespace prask
