// The bounds-finding lazy DFA: where the leftmost-first match at or after a
// start offset begins and ends. Its states are ordered lists of NFA byte
// states, so the priority of alternatives survives determinization. A forward
// scan finds the end of the match, starting new attempts at every position or
// only where a prefilter byte stands; when the scan cannot tell where the
// match began, a scan over the reversed program goes back from the end to find
// it. The caches live in a search scratch and only grow: a cache that outgrows
// its budget gives up for good, and its searches answer undecided so that the
// caller runs the NFA simulation instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "pattern/dfa/lazy_dfa_cache.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/nfa/bounds_program.h"

namespace prask {

// A transition's context: bit 0 restart (an attempt begins after the byte),
// bit 1 at_start, bit 2 at_end, bit 3 word_before, bit 4 word_after, for the
// position after the byte. Programs without word looks use bits 0-2 only.
inline constexpr unsigned kBoundsContexts = 8;
inline constexpr unsigned kBoundsWordContexts = 32;

// A state id: the row offset of the state (state number x stride) in bits
// 0-23 and two flags; an id at or above kBoundsRowLimit carries a flag.
inline constexpr uint32_t kBoundsRowLimit = uint32_t{1} << 24;
inline constexpr uint32_t kBoundsMatch = uint32_t{1} << 24;  // the closure reached a Match state
inline constexpr uint32_t kBoundsEmpty = uint32_t{1} << 25;  // no thread is alive
inline constexpr uint32_t kBoundsRowMask = kBoundsRowLimit - 1;

struct BoundsDfaCache {
    std::pmr::memory_resource* memory = nullptr;
    const BoundsProgram* program = nullptr;
    std::pmr::vector<uint32_t> set_index;  // open addressing: state number + 1, 0 empty
    std::pmr::vector<uint32_t> set_keys;   // the keys of all states, one after another
    std::pmr::vector<uint64_t> set_starts;  // where each state's key begins, and one more
    std::pmr::vector<uint32_t> table;      // row + context x class count + class
    std::pmr::vector<uint64_t> seen;       // one bit per NFA state
    std::pmr::vector<uint32_t> stack;      // 3 x NFA count + 2
    std::pmr::vector<uint32_t> byte_states;
    std::pmr::vector<uint32_t> key;        // byte states, then the match flag
    uint64_t stack_len = 0;
    uint64_t byte_state_count = 0;
    uint64_t budget = 0;  // bytes of table
    uint32_t state_count = 0;
    uint32_t stride = 0;  // class count x contexts
    std::array<uint32_t, 16> start_states{};
    // A word look also holds between two non-word characters, so a side that
    // is no valid UTF-8 cannot simply read as non-word.
    bool invalid_utf8_undecided = false;
    bool gave_up = false;
    bool prefilter_tested = false;
    bool prefilter_useless = false;
};

// The table budget of a program: 1024 rows, between 128 KiB and 2 MiB.
uint64_t boundsCacheBudget(const BoundsProgram& program);

// Nothing when an allocation fails.
std::optional<BoundsDfaCache> createBoundsDfaCache(std::pmr::memory_resource* memory, const BoundsProgram& program,
                                                   uint64_t budget);

// Closes the states on the stack (highest priority on top) into byte_states;
// returns whether a Match state was reached.
bool closeBoundsStateSet(BoundsDfaCache& cache, const LookContext& context);

// Interns byte_states with the match flag; nothing when the cache gave up.
std::optional<uint32_t> internBoundsState(BoundsDfaCache& cache, bool match);

// The transition of a state on a class under a context, computed first when
// the table does not know it yet; nothing when the cache gave up.
std::optional<uint32_t> stepBoundsDfa(BoundsDfaCache& cache, uint32_t state, uint16_t byte_class,
                                      const LookContext& context, bool restart);

// The start state of the program under a context; nothing when the cache gave up.
std::optional<uint32_t> boundsStartState(BoundsDfaCache& cache, const LookContext& context);

void freeBoundsDfaCache(BoundsDfaCache& cache);

// The bounds search of one scratch: the record it runs and its two caches,
// created on first use.
struct BoundsSearch {
    const BoundsRecord* bounds_dfa = nullptr;
    std::optional<BoundsDfaCache> forward_cache;
    std::optional<BoundsDfaCache> reverse_cache;
    std::pmr::memory_resource* memory = nullptr;
    std::optional<uint64_t> budget;  // the table budget of both caches; default: from the program
};

enum class BoundsStatus : uint8_t { NoMatch = 0, Found = 1, Undecided = 2 };

struct BoundsResult {
    uint64_t start = 0;
    uint64_t end = 0;
    BoundsStatus status = BoundsStatus::NoMatch;
};

struct BoundsInput {
    std::string_view text;
    uint64_t start = 0;
    uint64_t end = 0;  // clamped to the text's length
};

// The leftmost-first match that starts at or after input.start and ends at or
// before input.end. With a prefilter (not empty), attempts begin only at its
// bytes. Look states see the whole text: its ends, not the window's, are the
// start and end for '^' and '$'.
BoundsResult findMatchBounds(BoundsSearch& search, const BoundsInput& input, const ByteSetPlan* prefilter);

}  // namespace prask
