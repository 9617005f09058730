// The lazy DFA cache: DFA states built on demand as sets of NFA states, each
// transition computed on first use under one of three follow kinds and kept in
// flat tables (state x class count + class). The line lazy DFA steps through
// it under a memory budget; the engine build drives the same operations over
// every state to determinize a program ahead of time.
//
// Only byte states enter a set: splits and looks are followed while closing,
// Match states fold into the set's match flags. Two sets with the same byte
// states and different flags are different DFA states.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/error.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

// What follows the consumed byte: another byte that is not a word byte (or
// the program has no word looks), a word byte, or the end of the line.
enum class FollowKind : uint8_t { Other = 0, Word = 1, End = 2 };

// Where a closure happens: at_start / at_end of the scanned line, and whether
// the bytes before and after the position are word bytes.
struct LookContext {
    bool at_start = false;
    bool at_end = false;
    bool word_before = false;
    bool word_after = false;
};

inline constexpr uint32_t kUnknownTransition = 0xFFFFFFFF;
inline constexpr uint32_t kNoDeadState = 0xFFFFFFFF;

// Every buffer comes from `memory`; after an OutOfMemory from addLazyState or
// computeLazyTransition the cache is only fit to be freed.
struct LazyDfaCache {
    std::pmr::memory_resource* memory = nullptr;
    std::span<const NfaState> nfa;
    uint64_t set_words = 0;                // words per NFA set
    std::pmr::vector<uint64_t> work_set;   // the set a closure builds
    std::pmr::vector<uint32_t> next_table;  // FollowOther
    std::pmr::vector<uint8_t> pattern_of_state;  // empty unless several Match states
    std::pmr::vector<uint32_t> set_index;  // open addressing: id + 1, 0 empty
    std::pmr::vector<uint64_t> sets;       // key of state id at id x (set_words + 1): set words, flags
    std::pmr::vector<uint8_t> is_match;
    std::pmr::vector<uint64_t> state_flags;  // kept only with pattern_of_state
    std::pmr::vector<uint32_t> word_table;   // FollowWord; kept only with word_look
    std::pmr::vector<uint32_t> end_table;    // FollowEnd
    std::pmr::vector<uint64_t> seen;         // NFA states pushed in this step
    std::pmr::vector<uint32_t> stack;        // room for every NFA state
    std::pmr::vector<uint64_t> key;          // set_words + 1
    uint64_t stack_len = 0;
    // Closure of the start NFA state per context row (at_end x 4 +
    // word_before x 2 + word_after); empty when anchored.
    std::pmr::vector<uint64_t> restart_sets;
    std::array<uint64_t, 8> restart_flags{};
    uint64_t work = 0;  // NFA states examined and edges followed
    uint32_t start_nfa = 0;
    uint32_t state_count = 0;
    uint32_t dead_state = kNoDeadState;  // the empty set without flags, once interned
    ByteClassMap classes;
    bool anchored = false;
    bool word_look = false;

    std::span<const uint64_t> setOf(uint32_t id) const {
        return {sets.data() + uint64_t{id} * (set_words + 1), set_words};
    }
    uint64_t flagsOf(uint32_t id) const { return sets[uint64_t{id} * (set_words + 1) + set_words]; }
    std::pmr::vector<uint32_t>& table(FollowKind follow) {
        return follow == FollowKind::Other ? next_table : follow == FollowKind::Word ? word_table : end_table;
    }

    // Empties work_set, seen and the stack before a new closure.
    void clearWork();
    // Pushes a seed of the closure (marking it seen; one unit of work).
    void pushSeed(uint32_t nfa_state);
};

Result<LazyDfaCache> initLazyDfaCache(std::pmr::memory_resource* memory, std::span<const NfaState> nfa,
                                      uint32_t start_nfa, bool anchored, bool word_look,
                                      const ByteClassMap& classes);

// Closes the states on the stack under the context, adding the byte states
// reached to work_set; returns the match flags.
uint64_t closeLazyStateSet(LazyDfaCache& cache, const LookContext& context);

// Interns work_set with the flags: (id, created).
Result<std::pair<uint32_t, bool>> addLazyState(LazyDfaCache& cache, uint64_t flags);

// Computes, interns and records the transition of a state on a class.
Result<uint32_t> computeLazyTransition(LazyDfaCache& cache, uint32_t state, uint16_t byte_class, FollowKind follow);

// Releases every buffer; the cache is left empty.
void freeLazyDfaCache(LazyDfaCache& cache);

// The target of a look state (kinds 2 to 4) that the context lets pass.
std::optional<uint32_t> testLookState(const NfaState& state, const LookContext& context);

// The estimated bytes of the cache, from capacities, for the budget.
uint64_t lazyCacheMemory(const LazyDfaCache& cache);

}  // namespace prask
