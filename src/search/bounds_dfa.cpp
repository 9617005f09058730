/*
 * Finds where a match begins and ends by running NFA programs as DFAs whose rows are built on
 * demand. findMatchBounds scans forward for the end, and findStartBackwards goes back for the
 * start once a later attempt may have produced the match. An unknown transition goes to
 * stepBoundsDfa, which clears the scratch, seeds the stack, closes it with closeBoundsStateSet and
 * interns the result with internBoundsState; these share the cache's scratch vectors, so the order
 * matters. When interning runs over budget or out of memory, gave_up stays set and a search
 * needing that cache answers Undecided.
 */
#include "search/bounds_dfa.h"

#include <algorithm>
#include <new>
#include <span>

#include "pattern/dfa/state_set_index.h"
#include "search/char_context.h"
#include "search/skip_set.h"

namespace prask {

namespace {

bool testBit(const std::pmr::vector<uint64_t>& bits, uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
void setBit(std::pmr::vector<uint64_t>& bits, uint32_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }

// Packs the context into a column number below 8, or below 32 with word looks. A restart at the
// end of the text gives 1 | 4 = 5, so its block of the row begins at 5 x class count.
unsigned contextIndex(const LookContext& context, bool restart, bool word_look) {
    unsigned x = static_cast<unsigned>(restart) | static_cast<unsigned>(context.at_start) << 1 |
                 static_cast<unsigned>(context.at_end) << 2;
    if (word_look) {
        x |= static_cast<unsigned>(context.word_before) << 3 | static_cast<unsigned>(context.word_after) << 4;
    }
    return x;
}

// The stored key of a set_index entry (state number + 1).
auto storedKeyOf(const BoundsDfaCache& cache) {
    return [&cache](uint32_t entry) {
        const uint64_t from = cache.set_starts[entry - 1];
        return std::span<const uint32_t>(cache.set_keys.data() + from, cache.set_starts[entry] - from);
    };
}

// Must run before the stack is seeded: a seen bit left from the last closure would silently drop a
// state from this one.
void startClosure(BoundsDfaCache& cache) {
    std::fill(cache.seen.begin(), cache.seen.end(), 0);
    cache.stack_len = 0;
    cache.byte_state_count = 0;
}

template <typename T>
void release(std::pmr::vector<T>& list) {
    std::pmr::vector<T>(list.get_allocator()).swap(list);
}

// The context of a position for a closure there; false when a word look
// would have to tell invalid UTF-8 next to it from a non-word character.
bool contextAt(const BoundsDfaCache& cache, std::string_view text, uint64_t position, LookContext& context) {
    context.at_start = position == 0;
    context.at_end = position == text.size();
    if (!cache.program->word_context) return true;
    const CharContext chars = lookBehindContext(cache.program->unicode, text, position);
    context.word_before = chars.word_before;
    context.word_after = chars.word_after;
    return !cache.invalid_utf8_undecided || (chars.before_valid && chars.after_valid);
}

std::optional<uint32_t> stepKnownOrComputed(BoundsDfaCache& cache, uint32_t state, uint8_t byte,
                                            const LookContext& context, bool restart) {
    const BoundsProgram& program = *cache.program;
    const ByteClassMap& classes = *program.byte_classes;
    const uint8_t byte_class = classes.class_of[byte];
    const uint32_t known = cache.table[(state & kBoundsRowMask) +
                                       contextIndex(context, restart, program.word_context) * classes.count +
                                       byte_class];
    if (known != kUnknownTransition) return known;
    return stepBoundsDfa(cache, state, byte_class, context, restart);
}

// Whether attempts may be limited to the prefilter's bytes: not when the
// program matches the empty string at a start, which no byte announces.
bool prefilterUsable(BoundsDfaCache& cache) {
    // Tested once per cache, over each context a start can have: 4 of at_start and at_end, times 4
    // when word looks count. A start state that cannot be built also rules the prefilter out.
    if (!cache.prefilter_tested) {
        cache.prefilter_tested = true;
        const unsigned slots = cache.program->word_context ? 16 : 4;
        for (unsigned slot = 0; slot < slots && !cache.prefilter_useless; ++slot) {
            const LookContext context{.at_start = (slot & 1) != 0,
                                      .at_end = (slot & 2) != 0,
                                      .word_before = (slot & 4) != 0,
                                      .word_after = (slot & 8) != 0};
            const std::optional<uint32_t> start = boundsStartState(cache, context);
            if (!start || (*start & kBoundsMatch)) cache.prefilter_useless = true;
        }
    }
    return !cache.prefilter_useless;
}

// A slot left empty by a failed allocation is tried again at the next search, whereas a cache that
// gave up stays in its slot and is refused from then on.
BoundsDfaCache* cacheFor(BoundsSearch& search, std::optional<BoundsDfaCache>& slot, const BoundsProgram& program) {
    if (!slot) {
        slot = createBoundsDfaCache(search.memory, program, search.budget.value_or(boundsCacheBudget(program)));
        if (!slot) return nullptr;
    }
    return slot->gave_up ? nullptr : &*slot;
}

constexpr BoundsResult kUndecided{0, 0, BoundsStatus::Undecided};
constexpr BoundsResult kNoMatch{0, 0, BoundsStatus::NoMatch};

// The start of the match that ends at `end`: the leftmost position at or
// after `from` where the reversed program matches.
BoundsResult findStartBackwards(BoundsSearch& search, std::string_view text, uint64_t from, uint64_t end) {
    const BoundsProgram& program = search.bounds_dfa->reverse_program;
    BoundsDfaCache* cache = cacheFor(search, search.reverse_cache, program);
    if (!cache) return kUndecided;
    LookContext context;
    if (!contextAt(*cache, text, end, context)) return kUndecided;
    std::optional<uint32_t> state = boundsStartState(*cache, context);
    if (!state) return kUndecided;
    bool found = (*state & kBoundsMatch) != 0;
    uint64_t start = end;
    // The scan goes on after a match, since a position further left may match too; each hit
    // overwrites start, so the last one is the leftmost. It ends at from or when no thread is
    // alive.
    for (uint64_t q = end; q > from && !(*state & kBoundsEmpty); --q) {
        if (!contextAt(*cache, text, q - 1, context)) return kUndecided;
        state = stepKnownOrComputed(*cache, *state, static_cast<uint8_t>(text[q - 1]), context, false);
        if (!state) return kUndecided;
        if (*state & kBoundsMatch) {
            found = true;
            start = q - 1;
        }
    }
    // The forward scan did see a match, so finding no start here is no proof of absence and is
    // left to the caller as undecided.
    if (!found) return kUndecided;
    return {start, end, BoundsStatus::Found};
}

}  // namespace

uint64_t boundsCacheBudget(const BoundsProgram& program) {
    const uint64_t stride =
        uint64_t{program.byte_classes->count} * (program.word_context ? kBoundsWordContexts : kBoundsContexts);
    return std::clamp<uint64_t>(stride * 1024, 131072, 2097152);
}

std::optional<BoundsDfaCache> createBoundsDfaCache(std::pmr::memory_resource* memory, const BoundsProgram& program,
                                                   uint64_t budget) {
    try {
        const uint64_t n = program.states.size();
        // The stack bound covers the worst closure: a step seeds at most n successors and one
        // restart, and each state, expanded once, pushes at most two more. For n = 4 that is 5 + 8
        // = 13 of 14 slots. The key needs n + 1 places for the match flag at its end.
        BoundsDfaCache cache{.memory = memory,
                             .program = &program,
                             .set_index = std::pmr::vector<uint32_t>(16, 0, memory),
                             .set_keys = std::pmr::vector<uint32_t>(memory),
                             .set_starts = std::pmr::vector<uint64_t>(1, 0, memory),
                             .table = std::pmr::vector<uint32_t>(memory),
                             .seen = std::pmr::vector<uint64_t>((n + 63) / 64, 0, memory),
                             .stack = std::pmr::vector<uint32_t>(3 * n + 2, 0, memory),
                             .byte_states = std::pmr::vector<uint32_t>(n, 0, memory),
                             .key = std::pmr::vector<uint32_t>(n + 1, 0, memory),
                             .budget = budget,
                             .stride = program.byte_classes->count *
                                       (program.word_context ? kBoundsWordContexts : kBoundsContexts)};
        cache.start_states.fill(kUnknownTransition);
        cache.invalid_utf8_undecided =
            std::any_of(program.states.begin(), program.states.end(),
                        [](const NfaState& s) { return s.kind == NfaKind::AssertWord && (s.mask & 1); });
        return cache;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool closeBoundsStateSet(BoundsDfaCache& cache, const LookContext& context) {
    const BoundsProgram& program = *cache.program;
    bool match = false;
    while (cache.stack_len > 0) {
        const uint32_t s = cache.stack[--cache.stack_len];
        // The first visit has the highest priority, so later arrivals are dropped. This also ends
        // loops of states that consume no byte.
        if (testBit(cache.seen, s)) continue;
        setBit(cache.seen, s);
        const NfaState& state = program.states[s];
        switch (state.kind) {
            // A program that is not forward keeps the rest of the stack, so threads that reach
            // further left stay alive.
            case NfaKind::Match:
                match = true;
                // Leftmost-first: what waits below has lower priority.
                if (program.forward) cache.stack_len = 0;
                break;
            case NfaKind::Split:
                // second goes below next, so what next leads to is closed first and lands earlier
                // in byte_states.
                cache.stack[cache.stack_len++] = state.second;
                cache.stack[cache.stack_len++] = state.next;
                break;
            case NfaKind::ByteClass: cache.byte_states[cache.byte_state_count++] = s; break;
            default:
                if (auto target = testLookState(state, context)) cache.stack[cache.stack_len++] = *target;
                break;
        }
    }
    return match;
}

std::optional<uint32_t> internBoundsState(BoundsDfaCache& cache, bool match) {
    if (cache.gave_up) return std::nullopt;
    // A row offset must fit the 24 bits below the flags. The size is tested before the row is
    // added, so the table may pass the budget by up to one row.
    if (cache.table.size() > kBoundsRowMask || cache.table.size() * 4 > cache.budget) {
        cache.gave_up = true;
        return std::nullopt;
    }
    const uint64_t length = cache.byte_state_count + 1;
    std::copy_n(cache.byte_states.begin(), cache.byte_state_count, cache.key.begin());
    // The flag is part of the key, so equal byte states with and without a match get rows of their
    // own.
    cache.key[cache.byte_state_count] = match;
    const uint32_t flags = (match ? kBoundsMatch : 0) | (cache.byte_state_count == 0 ? kBoundsEmpty : 0);
    try {
        // Growing at half load keeps free slots for the probe to stop at, and happens before the
        // lookup because it moves the entries.
        if ((uint64_t{cache.state_count} + 1) * 2 > cache.set_index.size()) {
            regrowStateIndex<uint32_t>(cache.set_index, cache.set_index.size() * 2, storedKeyOf(cache));
        }
        const std::span<const uint32_t> key(cache.key.data(), length);
        const uint64_t slot = findStateSlot<uint32_t>(cache.set_index, key, storedKeyOf(cache));
        if (cache.set_index[slot] != 0) return (cache.set_index[slot] - 1) * cache.stride | flags;
        const auto row = static_cast<uint32_t>(cache.table.size());
        cache.set_keys.insert(cache.set_keys.end(), cache.key.begin(),
                              cache.key.begin() + static_cast<std::ptrdiff_t>(length));
        cache.set_starts.push_back(cache.set_keys.size());
        cache.table.resize(cache.table.size() + cache.stride, kUnknownTransition);
        // Written last, after the steps that can throw, so the index never names a state whose key
        // or row is missing.
        cache.set_index[slot] = ++cache.state_count;
        return row | flags;
    } catch (const std::bad_alloc&) {
        cache.gave_up = true;
        return std::nullopt;
    }
}

std::optional<uint32_t> stepBoundsDfa(BoundsDfaCache& cache, uint32_t state, uint16_t byte_class,
                                      const LookContext& context, bool restart) {
    if (cache.gave_up) return std::nullopt;
    const BoundsProgram& program = *cache.program;
    const uint32_t row = state & kBoundsRowMask;
    // An index rather than a reference, because interning below may reallocate the table.
    const uint64_t entry =
        row + contextIndex(context, restart, program.word_context) * program.byte_classes->count + byte_class;
    if (cache.table[entry] != kUnknownTransition) return cache.table[entry];

    startClosure(cache);
    // The new attempt has the lowest priority, so it goes to the bottom.
    if (restart) cache.stack[cache.stack_len++] = program.start;
    const uint32_t number = row / cache.stride;
    const uint64_t from = cache.set_starts[number];
    // The key's last element is the match flag, not a state, so it is left out.
    const uint64_t byte_count = cache.set_starts[number + 1] - from - 1;
    const uint8_t representative = program.byte_classes->representative[byte_class];
    // Pushed from lowest to highest priority, so the top of the stack is the successor of the
    // earliest key state that accepts the byte.
    for (uint64_t k = byte_count; k-- > 0;) {
        const NfaState& nfa_state = program.states[cache.set_keys[from + k]];
        if (nfa_state.bytes.contains(representative)) cache.stack[cache.stack_len++] = nfa_state.next;
    }
    const bool match = closeBoundsStateSet(cache, context);
    const std::optional<uint32_t> next = internBoundsState(cache, match);
    if (next) cache.table[entry] = *next;
    return next;
}

std::optional<uint32_t> boundsStartState(BoundsDfaCache& cache, const LookContext& context) {
    const unsigned slot = static_cast<unsigned>(context.at_start) + 2 * static_cast<unsigned>(context.at_end) +
                          4 * static_cast<unsigned>(context.word_before) +
                          8 * static_cast<unsigned>(context.word_after);
    if (cache.start_states[slot] != kUnknownTransition) return cache.start_states[slot];
    if (cache.gave_up) return std::nullopt;
    startClosure(cache);
    cache.stack[cache.stack_len++] = cache.program->start;
    const bool match = closeBoundsStateSet(cache, context);
    const std::optional<uint32_t> state = internBoundsState(cache, match);
    if (state) cache.start_states[slot] = *state;
    return state;
}

void freeBoundsDfaCache(BoundsDfaCache& cache) {
    release(cache.set_index);
    release(cache.set_keys);
    release(cache.set_starts);
    release(cache.table);
    release(cache.seen);
    release(cache.stack);
    release(cache.byte_states);
    release(cache.key);
    cache.state_count = 0;
}

BoundsResult findMatchBounds(BoundsSearch& search, const BoundsInput& input, const ByteSetPlan* prefilter) {
    const std::string_view text = input.text;
    const uint64_t end = std::min<uint64_t>(input.end, text.size());
    // Equality passes: an empty window can still hold an empty match.
    if (end < input.start) return kNoMatch;
    const BoundsProgram& program = search.bounds_dfa->forward_program;
    BoundsDfaCache* cache = cacheFor(search, search.forward_cache, program);
    if (!cache) return kUndecided;
    const ByteSetPlan* skip = prefilter && !prefilter->set.empty() && prefilterUsable(*cache) ? prefilter : nullptr;
    const std::string_view window = text.substr(0, end);

    uint64_t p = input.start;
    uint64_t attempt = p;  // where the attempt that is still running began
    bool restarted = false;
    bool matched = false;
    uint64_t match_end = 0;
    std::optional<uint32_t> state;
    // Drops the running threads and starts a single attempt, which makes attempt exact again until
    // the next restart. An empty match at the position counts at once.
    const auto beginAt = [&](uint64_t position) {
        LookContext context;
        if (!contextAt(*cache, text, position, context)) return false;
        state = boundsStartState(*cache, context);
        if (!state) return false;
        attempt = position;
        restarted = false;
        if (*state & kBoundsMatch) {
            matched = true;
            match_end = position;
        }
        return true;
    };

    if (skip) {
        const Position first = skipToByteSet(*skip, window, p);
        if (!first) return kNoMatch;
        p = *first;
    }
    if (!beginAt(p)) return kUndecided;
    while (p < end) {
        if (*state & kBoundsEmpty) {
            if (matched) break;
            // Without a prefilter the loop steps on from the empty state, because the restart
            // below seeds each next position.
            if (skip) {
                const Position next = skipToByteSet(*skip, window, p);
                if (!next) return kNoMatch;
                p = *next;
                if (!beginAt(p)) return kUndecided;
            }
        }
        // A restart places a new attempt at p + 1, after the byte being read, so it is that next
        // byte the prefilter must hold. After a match no attempt may begin, as it would start
        // further right than the match.
        const bool restart = !matched && (!skip || (p + 1 < end && skip->set.contains(static_cast<uint8_t>(text[p + 1]))));
        LookContext context;
        if (!contextAt(*cache, text, p + 1, context)) return kUndecided;
        state = stepKnownOrComputed(*cache, *state, static_cast<uint8_t>(text[p]), context, restart);
        if (!state) return kUndecided;
        restarted |= restart;
        ++p;
        // A later match replaces an earlier one, since the closure has already dropped threads of
        // lower priority. With ab|a on "ab" the thread for b outranks the match after a, so the
        // end moves from 1 to 2; with a|ab it is dropped and the end stays 1.
        if (*state & kBoundsMatch) {
            matched = true;
            match_end = p;
        }
    }
    if (!matched) return kNoMatch;
    // Without a prefilter even the first step restarts, so a match that is not already there at
    // input.start goes on to the backward scan.
    if (!restarted) return {attempt, match_end, BoundsStatus::Found};
    return findStartBackwards(search, text, input.start, match_end);
}

}  // namespace prask
