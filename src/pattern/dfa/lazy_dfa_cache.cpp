/*
 * Determinizes an NFA one transition at a time. A step moves the stored set of a state over a byte
 * class, closes the targets through splits and looks into work_set, interns that set together with
 * its match flags, and records the resulting id in the table of the follow kind. The steps share
 * work_set, seen, stack and key as scratch, so clearing and seeding must come before each closure,
 * and its result must be interned before the next one starts. In unanchored programs the closures
 * of the start state are computed once per context and merged into each new set.
 */
#include "pattern/dfa/lazy_dfa_cache.h"

#include <algorithm>
#include <bit>
#include <new>

#include "common/bytes.h"
#include "pattern/dfa/state_set_index.h"
#include "pattern/forms/nfa.h"

namespace prask {

namespace {

// Bit i lives in word i / 64: i = 70 is bit 6 of word 1.
bool testBit(const std::pmr::vector<uint64_t>& bits, uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void setBit(std::pmr::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }

// Pushes a target unless it was pushed before in this step.
void pushTarget(LazyDfaCache& cache, uint32_t target) {
    // Between two clearWork() calls a state enters the stack at most once. This keeps the stack
    // within its one slot per NFA state and ends the closure on loops of splits.
    if (testBit(cache.seen, target)) return;
    setBit(cache.seen, target);
    cache.stack[cache.stack_len++] = target;
}

// Room for `extra` more items. Growing by a share of the size, not by the
// items asked for, keeps adding states linear in their number.
template <typename T>
void reserveMore(std::pmr::vector<T>& list, uint64_t extra) {
    const uint64_t need = list.size() + extra;
    if (need <= list.capacity()) return;
    const uint64_t n = list.capacity();
    // A full list of 1000 u64 items asked for 3 more gets room for 1000 + 500 + 16 = 1516.
    list.reserve(std::max<uint64_t>(need, n + n / 2 + 128 / sizeof(T)));
}

// The stored key of a set_index entry (id + 1).
auto storedKeyOf(const LazyDfaCache& cache) {
    // The entry must not be 0, the mark of an empty slot. The span points into cache.sets and is
    // valid only until that list grows.
    return [&cache](uint32_t entry) {
        const uint64_t words = cache.set_words + 1;
        return std::span<const uint64_t>(cache.sets.data() + uint64_t{entry - 1} * words, words);
    };
}

}  // namespace

// The key needs no clearing, as addLazyState overwrites all of it.
void LazyDfaCache::clearWork() {
    std::fill(work_set.begin(), work_set.end(), 0);
    std::fill(seen.begin(), seen.end(), 0);
    stack_len = 0;
}

void LazyDfaCache::pushSeed(uint32_t nfa_state) {
    ++work;
    pushTarget(*this, nfa_state);
}

// Also gives nothing for kinds that are not looks, so a caller may hand it any state.
std::optional<uint32_t> testLookState(const NfaState& state, const LookContext& context) {
    switch (state.kind) {
        case NfaKind::AssertStart:
            if (context.at_start) return state.next;
            return std::nullopt;
        case NfaKind::AssertEnd:
            if (context.at_end) return state.next;
            return std::nullopt;
        case NfaKind::AssertWord:
            if (wordMaskAllows(state.mask, context.word_before, context.word_after)) return state.next;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The order in which states leave the stack does not matter, since the results are only bits being
// set. Consumes the seeds: the stack is empty on return, while work_set and seen keep their
// contents until clearWork().
uint64_t closeLazyStateSet(LazyDfaCache& cache, const LookContext& context) {
    uint64_t flags = 0;
    const bool patterns = !cache.pattern_of_state.empty();
    while (cache.stack_len > 0) {
        const uint32_t s = cache.stack[--cache.stack_len];
        const NfaState& state = cache.nfa[s];
        switch (state.kind) {
            case NfaKind::ByteClass: setBit(cache.work_set, s); break;
            case NfaKind::Split:
                for (uint32_t target : {state.next, state.second}) {
                    ++cache.work;
                    pushTarget(cache, target);
                }
                break;
            // Without pattern numbers a match sets bit 0. With them, numbers 64 apart share a bit:
            // pattern 70 sets bit 6.
            case NfaKind::Match: flags |= uint64_t{1} << (patterns ? cache.pattern_of_state[s] % 64 : 0); break;
            default:
                if (auto target = testLookState(state, context)) {
                    ++cache.work;
                    pushTarget(cache, *target);
                }
                break;
        }
    }
    return flags;
}

Result<std::pair<uint32_t, bool>> addLazyState(LazyDfaCache& cache, uint64_t flags) {
    const uint64_t words = cache.set_words + 1;
    // The flags are part of the key, so equal byte states with different flags get different ids.
    std::copy(cache.work_set.begin(), cache.work_set.end(), cache.key.begin());
    cache.key[cache.set_words] = flags;
    try {
        // Keep the index at most half full.
        if ((uint64_t{cache.state_count} + 1) * 2 > cache.set_index.size()) {
            // This must come before the slot is looked up, because a slot number means nothing
            // once the index is rebuilt. With 16 slots the eighth state still fits, as (7 + 1) x 2
            // = 16, and the ninth doubles the index to 32.
            regrowStateIndex<uint64_t>(cache.set_index, std::max<uint64_t>(16, cache.set_index.size() * 2),
                                       storedKeyOf(cache));
        }
        const uint64_t slot = findStateSlot<uint64_t>(cache.set_index, cache.key, storedKeyOf(cache));
        if (cache.set_index[slot] != 0) return std::pair{cache.set_index[slot] - 1, false};
        // Ids stop short of kUnknownTransition, so a real target can't be read as an entry not yet
        // computed. Running out of ids is reported as OutOfMemory.
        if (cache.state_count == kUnknownTransition - 1) return fail(Error::OutOfMemory);

        const uint32_t id = cache.state_count;
        const uint64_t row = cache.classes.count;
        // Grow every list first, so that a failure leaves them unchanged in
        // length and the new id is published only when all of them hold it.
        reserveMore(cache.sets, words);
        reserveMore(cache.is_match, 1);
        if (!cache.pattern_of_state.empty()) reserveMore(cache.state_flags, 1);
        reserveMore(cache.next_table, row);
        reserveMore(cache.end_table, row);
        if (cache.word_look) reserveMore(cache.word_table, row);

        cache.sets.insert(cache.sets.end(), cache.key.begin(), cache.key.end());
        cache.is_match.push_back(flags != 0);
        if (!cache.pattern_of_state.empty()) cache.state_flags.push_back(flags);
        // A new row starts out unknown on each class.
        cache.next_table.resize(cache.next_table.size() + row, kUnknownTransition);
        cache.end_table.resize(cache.end_table.size() + row, kUnknownTransition);
        if (cache.word_look) cache.word_table.resize(cache.word_table.size() + row, kUnknownTransition);
        cache.set_index[slot] = id + 1;
        ++cache.state_count;
        // With no byte state and no flags, a step can only lead back to this same set, unless
        // restart sets are merged in. Interning makes this state unique, so one id is enough.
        if (flags == 0 && std::all_of(cache.work_set.begin(), cache.work_set.end(), [](uint64_t w) { return w == 0; })) {
            cache.dead_state = id;
        }
        return std::pair{id, true};
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// The state must already be interned. FollowKind::Word needs word_look, because without it
// word_table has no rows to write to.
Result<uint32_t> computeLazyTransition(LazyDfaCache& cache, uint32_t state, uint16_t byte_class, FollowKind follow) {
    cache.clearWork();
    // One byte answers for its whole class, so the bytes of a class must agree on membership in
    // each NFA byte set and, with word looks, on being word bytes.
    const uint8_t r = cache.classes.representative[byte_class];
    // This view points into cache.sets, which addLazyState may reallocate, so it must not be used
    // after the interning below.
    const std::span<const uint64_t> set = cache.setOf(state);
    for (uint64_t w = 0; w < set.size(); ++w) {
        // Each round clears the lowest set bit. Word 1 holding only bit 3 yields NFA state 64 + 3
        // = 67.
        for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
            const uint32_t s = static_cast<uint32_t>(w * 64 + std::countr_zero(bits));
            ++cache.work;
            const NfaState& nfa_state = cache.nfa[s];
            if (nfa_state.bytes.contains(r)) {
                ++cache.work;
                pushTarget(cache, nfa_state.next);
            }
        }
    }
    // at_start stays false, since a byte has just been consumed.
    LookContext context;
    context.word_before = cache.word_look && isWordByte(r);
    context.at_end = follow == FollowKind::End;
    context.word_after = follow == FollowKind::Word;
    uint64_t flags = closeLazyStateSet(cache, context);
    // Merging the start closure lets a new match attempt begin after this byte. Its flags are
    // merged as well, as the start may reach a Match state without consuming anything.
    if (!cache.restart_sets.empty()) {
        // The row number must agree with the bits that initLazyDfaCache decodes: the end of the
        // line after a word byte gives 4 + 2 + 0 = 6.
        const unsigned row = context.at_end * 4 + context.word_before * 2 + context.word_after;
        const uint64_t* restart = cache.restart_sets.data() + row * cache.set_words;
        for (uint64_t w = 0; w < cache.set_words; ++w) cache.work_set[w] |= restart[w];
        flags |= cache.restart_flags[row];
        cache.work += cache.set_words;
    }
    auto added = addLazyState(cache, flags);
    if (!added) return fail(added.error());
    // Reached only when interning succeeded; on failure the entry stays unknown.
    cache.table(follow)[uint64_t{state} * cache.classes.count + byte_class] = added->first;
    return added->first;
}

Result<LazyDfaCache> initLazyDfaCache(std::pmr::memory_resource* memory, std::span<const NfaState> nfa,
                                      uint32_t start_nfa, bool anchored, bool word_look,
                                      const ByteClassMap& classes) {
    try {
        // Each list is given the resource by name. A list left out would be default-constructed
        // and draw from the default resource instead, so a new buffer needs its own line here.
        LazyDfaCache cache{.memory = memory,
                           .nfa = nfa,
                           .set_words = (nfa.size() + 63) / 64,
                           .work_set = std::pmr::vector<uint64_t>(memory),
                           .next_table = std::pmr::vector<uint32_t>(memory),
                           .pattern_of_state = std::pmr::vector<uint8_t>(memory),
                           .set_index = std::pmr::vector<uint32_t>(memory),
                           .sets = std::pmr::vector<uint64_t>(memory),
                           .is_match = std::pmr::vector<uint8_t>(memory),
                           .state_flags = std::pmr::vector<uint64_t>(memory),
                           .word_table = std::pmr::vector<uint32_t>(memory),
                           .end_table = std::pmr::vector<uint32_t>(memory),
                           .seen = std::pmr::vector<uint64_t>(memory),
                           .stack = std::pmr::vector<uint32_t>(memory),
                           .key = std::pmr::vector<uint64_t>(memory),
                           .restart_sets = std::pmr::vector<uint64_t>(memory),
                           .restart_flags = {},
                           .work = 0,
                           .start_nfa = start_nfa,
                           .state_count = 0,
                           .dead_state = kNoDeadState,
                           .classes = classes,
                           .anchored = anchored,
                           .word_look = word_look};

        const auto match_count = std::count_if(nfa.begin(), nfa.end(),
                                               [](const NfaState& s) { return s.kind == NfaKind::Match; });
        if (match_count > 1) {
            cache.pattern_of_state.assign(nfa.size(), 0);
            uint8_t number = 0;
            for (size_t s = 0; s < nfa.size(); ++s) {
                // Match states are numbered in NFA order. The counter wraps at 256, a multiple of
                // 64, so the flag bit derived from it is unaffected by the wrap.
                if (nfa[s].kind == NfaKind::Match) cache.pattern_of_state[s] = number++;
            }
        }
        cache.work_set.assign(cache.set_words, 0);
        cache.seen.assign(cache.set_words, 0);
        cache.stack.assign(nfa.size(), 0);
        cache.key.assign(cache.set_words + 1, 0);
        cache.set_index.assign(16, 0);

        if (!anchored) {
            cache.restart_sets.assign(8 * cache.set_words, 0);
            for (unsigned row = 0; row < 8; ++row) {
                cache.clearWork();
                cache.pushSeed(start_nfa);
                // Restarts happen only after a consumed byte, so no row has at_start set. A start
                // closure at the beginning of the line must be seeded and closed separately.
                cache.restart_flags[row] = closeLazyStateSet(
                    cache, LookContext{.at_start = false,
                                       .at_end = (row & 4) != 0,
                                       .word_before = (row & 2) != 0,
                                       .word_after = (row & 1) != 0});
                std::copy(cache.work_set.begin(), cache.work_set.end(),
                          cache.restart_sets.begin() + row * cache.set_words);
            }
        }
        // No DFA state exists yet, and the loop above may have left bits in the scratch lists. The
        // caller must call clearWork() before seeding the first closure.
        return cache;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

namespace {

// Swapping with an empty list of the same resource hands the buffer back.
template <typename T>
void release(std::pmr::vector<T>& list) {
    // clear() would keep the capacity. The temporary must share the list's resource, because swap
    // does not exchange polymorphic allocators and unequal ones make it undefined.
    std::pmr::vector<T>(list.get_allocator()).swap(list);
}

}  // namespace

void freeLazyDfaCache(LazyDfaCache& cache) {
    release(cache.work_set);
    release(cache.next_table);
    release(cache.pattern_of_state);
    release(cache.set_index);
    release(cache.sets);
    release(cache.is_match);
    release(cache.state_flags);
    release(cache.word_table);
    release(cache.end_table);
    release(cache.seen);
    release(cache.stack);
    release(cache.key);
    release(cache.restart_sets);
    // Ids handed out earlier are void from here on, as their sets and rows are gone.
    cache.stack_len = 0;
    cache.state_count = 0;
    cache.dead_state = kNoDeadState;
}

// This is an estimate and not a sum of the buffers. Stored sets count per state, while the scratch
// lists and transition tables count by capacity, so their spare room weighs on the budget too.
uint64_t lazyCacheMemory(const LazyDfaCache& cache) {
    const uint64_t index = cache.set_index.capacity();
    return (index + 7) / 8 * 8 + 20 * index + 8 * uint64_t{cache.state_count} * (cache.set_words + 1) +
           16 * uint64_t{cache.state_count} + cache.is_match.capacity() +
           8 * (cache.work_set.capacity() + cache.seen.capacity() + cache.key.capacity()) +
           4 * (cache.stack.capacity() + cache.next_table.capacity() + cache.word_table.capacity() +
                cache.end_table.capacity());
}

}  // namespace prask
