#include "search/line_lazy_dfa.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "common/bytes.h"
#include "search/skip_set.h"
#include "search/substring.h"

namespace prask {

namespace {

constexpr uint64_t kMinBudget = 1 << 20;
constexpr uint64_t kMaxBudget = 4 << 20;

enum class LineResult : uint8_t { Matched, NotMatched, Undecided };

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

constexpr uint32_t kAttention = 0x80000000;
// Bytes stepped in the start state before the scan searches for the next
// byte of the skip set instead.
constexpr uint32_t kQuietBeforeSkip = 16;

// The scan copy of a transition: its row offset, flagged when it matches.
// A row too large for the flag bit (a cache of gigabytes) cannot be copied.
uint32_t scanEntry(const LazySearch& search, uint32_t target) {
    const uint64_t row = uint64_t{target} * search.cache.classes.count;
    if (row >= kAttention - 1) return kUnknownTransition;
    return static_cast<uint32_t>(row) | (search.cache.is_match[target] ? kAttention : 0);
}

// log2 of the pair table's columns for one class: the class count rounded up
// to a power of two; 0 when the program has too many classes for pairs.
uint32_t pairClassShift(const LazySearch& search) {
    const uint32_t count = search.cache.classes.count;
    return count > kPairClassLimit ? 0 : static_cast<uint32_t>(std::bit_width(std::bit_ceil(count) - 1));
}

// The budget keeps states far below 2^25, so pair rows (at most 64 entries a
// state) stay clear of the attention bit.
bool usesPairs(const LazySearch& search) { return search.cache.classes.count <= kPairClassLimit; }

// Grows the scan tables to every state of the cache; running out of memory
// gives the lazy DFA up.
bool coverStates(LazySearch& search) {
    const uint64_t entries = uint64_t{search.cache.state_count} * search.cache.classes.count;
    if (search.scan_next.size() >= entries) return true;
    try {
        search.scan_next.resize(entries, kUnknownTransition);
        search.scan_end.resize(entries, kUnknownTransition);
        if (usesPairs(search)) {
            search.scan_pair.resize(uint64_t{search.cache.state_count} << (2 * pairClassShift(search)),
                                    kUnknownTransition);
        }
        return true;
    } catch (const std::bad_alloc&) {
        search.gave_up = true;
        return false;
    }
}

// One transition through the scan table `scan` from the row of a state: the
// copied entry, or the cache's step (copied when it succeeds). Nothing when
// no step was possible, or its target cannot be copied.
std::optional<uint32_t> scanStep(LazySearch& search, std::pmr::vector<uint32_t>& scan, uint32_t row, uint16_t c,
                                 FollowKind follow) {
    const uint32_t entry = scan[row + c];
    if (entry != kUnknownTransition) {
        ++search.lookups_since_reset;
        return entry;
    }
    const auto target = stepLazyDfa(search, row / search.cache.classes.count, c, follow);
    if (!target || !coverStates(search)) return std::nullopt;
    const uint32_t copied = scanEntry(search, *target);
    if (copied == kUnknownTransition) return std::nullopt;
    scan[row + c] = copied;
    return copied;
}

// Steps two bytes at a time from `row` while i + 1 < last, over pairs of
// known steps that do not match, filling the pair table from the single
// steps; stops before the first pair it cannot take, or at the dead row.
// Returns the row reached; i moves with it.
uint32_t runPairs(LazySearch& search, const uint8_t* text, uint64_t& i, uint64_t last, uint32_t row,
                  uint32_t dead_row) {
    const uint8_t* class_of = search.program->classes.class_of.data();
    const uint32_t class_count = search.cache.classes.count;
    const uint32_t* next = search.scan_next.data();
    uint32_t* pair = search.scan_pair.data();
    const uint32_t column_shift = pairClassShift(search);
    const uint32_t row_shift = 2 * column_shift;
    auto pairRow = [&](uint32_t single_row) { return single_row / class_count << row_shift; };
    uint32_t at = pairRow(row);
    const uint32_t dead = dead_row == kUnknownTransition ? kUnknownTransition : pairRow(dead_row);
    while (i + 1 < last && at != dead) {
        const uint32_t first = class_of[text[i]];
        const uint32_t second = class_of[text[i + 1]];
        uint32_t entry = pair[at + (first << column_shift | second)];
        if (entry & kAttention) {
            const uint32_t middle = next[(at >> row_shift) * class_count + first];
            if (middle & kAttention) break;
            const uint32_t target = next[middle + second];
            if (target & kAttention) break;
            entry = pairRow(target);
            pair[at + (first << column_shift | second)] = entry;
        }
        at = entry;
        i += 2;
    }
    return (at >> row_shift) * class_count;
}

// A line of the buffer [begin, end), end > begin, without word looks. States
// are carried as row offsets (state x class count).
LineResult scanLine(LazySearch& search, std::string_view buffer, uint64_t begin, uint64_t end) {
    const LazyDfaProgram& program = *search.program;
    const uint8_t* text = reinterpret_cast<const uint8_t*>(buffer.data());
    const uint8_t* class_of = program.classes.class_of.data();
    const uint32_t class_count = program.classes.count;
    const uint32_t start_row = search.start_state * class_count;
    const bool skip = program.has_skip_set;
    const bool dead_exit = program.anchored && !skip;
    const bool pairs = usesPairs(search);
    const uint64_t last = end - 1;
    // Bytes before the last one end no line, so they step with FollowOther;
    // the skip search stops before the last byte, which always takes its
    // FollowEnd step from the state actually reached.
    const std::string_view inner = buffer.substr(0, last);
    if (!coverStates(search)) return LineResult::Undecided;

    const uint32_t* next = search.scan_next.data();
    const auto deadRow = [&] {
        const uint32_t dead = search.cache.dead_state;
        return dead_exit && dead != kNoDeadState ? dead * class_count : kUnknownTransition;
    };
    uint32_t dead_row = deadRow();
    uint64_t lookups = 0;
    uint32_t row = start_row;
    uint64_t i = begin;
    while (i < last) {
        // The hot run: known transitions that do not match. With a skip set
        // it hands a long stay in the start state to the skip search (short
        // stays cost no more stepped than skipped); without one it stops at
        // the dead state.
        const uint64_t run_from = i;
        if (skip) {
            uint32_t quiet = 0;
            while (i < last && quiet < kQuietBeforeSkip) {
                const uint32_t entry = next[row + class_of[text[i]]];
                if (entry & kAttention) break;
                row = entry;
                ++i;
                quiet = (quiet + 1) * static_cast<uint32_t>(row == start_row);  // no branch to mispredict
            }
            lookups += i - run_from;
            if (i >= last) break;
            if (quiet == kQuietBeforeSkip) {
                const Position found = skipToByteSet(program.skip_set, inner, i);
                if (!found) break;
                i = *found;
                continue;
            }
        } else {
            if (pairs) row = runPairs(search, text, i, last, row, dead_row);
            while (i < last && row != dead_row) {
                const uint32_t entry = next[row + class_of[text[i]]];
                if (entry & kAttention) break;
                row = entry;
                ++i;
            }
            lookups += i - run_from;
            if (row == dead_row) {
                search.lookups_since_reset += lookups;
                return LineResult::NotMatched;
            }
            if (i >= last) break;
        }

        // One step the slow way: a transition not copied yet, or a match.
        const uint16_t c = class_of[text[i]];
        uint32_t entry = next[row + c];
        if (entry == kUnknownTransition) {
            search.lookups_since_reset += lookups;
            lookups = 0;
            const auto stepped = scanStep(search, search.scan_next, row, c, FollowKind::Other);
            if (!stepped) return LineResult::Undecided;
            entry = *stepped;
            next = search.scan_next.data();
            dead_row = deadRow();
        } else {
            ++lookups;
        }
        if (entry & kAttention) {
            search.lookups_since_reset += lookups;
            return LineResult::Matched;
        }
        row = entry;
        ++i;
        if (row == dead_row) {
            search.lookups_since_reset += lookups;
            return LineResult::NotMatched;
        }
    }
    search.lookups_since_reset += lookups;
    const auto stepped = scanStep(search, search.scan_end, row, class_of[text[last]], FollowKind::End);
    if (!stepped) return LineResult::Undecided;
    return (*stepped & kAttention) ? LineResult::Matched : LineResult::NotMatched;
}

// Interns the closure of the start NFA state at the start of a line.
Result<uint32_t> internStart(LazyDfaCache& cache, bool word_after) {
    cache.clearWork();
    cache.pushSeed(cache.start_nfa);
    const uint64_t flags = closeLazyStateSet(cache, LookContext{.at_start = true, .word_after = word_after});
    auto added = addLazyState(cache, flags);
    if (!added) return fail(added.error());
    return added->first;
}

}  // namespace

uint64_t lazySearchBudget(uint64_t nfa_count) {
    return std::clamp(nfa_count > UINT64_MAX / 64 ? UINT64_MAX : 64 * nfa_count, kMinBudget, kMaxBudget);
}

Result<LazySearch> createLazySearch(std::pmr::memory_resource* memory, const LazyDfaProgram& program,
                                    uint64_t budget, uint8_t max_resets) {
    auto cache = initLazyDfaCache(memory, program.nfa, program.start_nfa, program.anchored, program.word_look,
                                  program.classes);
    if (!cache) return fail(cache.error());
    LazySearch search{.program = &program,
                      .cache = std::move(*cache),
                      .budget = 0,
                      .max_resets = max_resets,
                      .states_since_reset = 0,
                      .lookups_since_reset = 0,
                      .memory_at_reset = 0,
                      .start_state = 0,
                      .word_start_state = 0,
                      .empty_matches = false,
                      .gave_up = false,
                      .resets_done = 0,
                      .times_full = 0,
                      .reset_requested = false,
                      .scan_next = std::pmr::vector<uint32_t>(memory),
                      .scan_end = std::pmr::vector<uint32_t>(memory),
                      .scan_pair = std::pmr::vector<uint32_t>(memory)};

    // The empty line: never interned.
    search.cache.clearWork();
    search.cache.pushSeed(program.start_nfa);
    search.empty_matches = closeLazyStateSet(search.cache, LookContext{.at_start = true, .at_end = true}) != 0;

    auto start = internStart(search.cache, false);
    if (!start) return fail(start.error());
    search.start_state = *start;
    search.word_start_state = *start;
    if (program.word_look) {
        auto word_start = internStart(search.cache, true);
        if (!word_start) return fail(word_start.error());
        search.word_start_state = *word_start;
    }
    const uint64_t memory_now = lazyCacheMemory(search.cache);
    search.budget = std::max(budget, memory_now);
    search.memory_at_reset = memory_now;
    return search;
}

bool resetLazyCacheIfDue(LazySearch& search) {
    if (search.gave_up) return false;
    if (!search.reset_requested) return true;
    auto fresh = createLazySearch(search.cache.memory, *search.program, search.budget, search.max_resets);
    if (!fresh) {
        search.gave_up = true;
        return false;
    }
    freeLazyDfaCache(search.cache);
    search.cache = std::move(fresh->cache);
    search.start_state = fresh->start_state;
    search.word_start_state = fresh->word_start_state;
    search.empty_matches = fresh->empty_matches;
    ++search.resets_done;
    search.reset_requested = false;
    search.scan_next.clear();
    search.scan_end.clear();  // keeps its buffer: the new cache grows into it again
    search.scan_pair.clear();
    search.states_since_reset = 0;
    search.lookups_since_reset = 0;
    search.memory_at_reset = lazyCacheMemory(search.cache);
    return true;
}

std::optional<uint32_t> stepLazyDfa(LazySearch& search, uint32_t state, uint16_t byte_class, FollowKind follow) {
    ++search.lookups_since_reset;
    LazyDfaCache& cache = search.cache;
    const uint32_t known = cache.table(follow)[uint64_t{state} * cache.classes.count + byte_class];
    if (known != kUnknownTransition) return known;
    if (search.gave_up || search.reset_requested) return std::nullopt;

    const uint64_t mem = lazyCacheMemory(cache);
    uint64_t need = uint64_t{cache.classes.count} * 4 * (cache.word_look ? 3 : 2) + cache.set_words * 8 + 8;
    if (search.states_since_reset > 0) {
        const uint64_t grown = mem > search.memory_at_reset ? mem - search.memory_at_reset : 0;
        need = std::max(need, grown / search.states_since_reset);
    }
    if (saturatingAdd(mem, need) > search.budget) {
        if (search.times_full < 255) ++search.times_full;
        if (search.resets_done < search.max_resets && search.states_since_reset > 0 &&
            search.lookups_since_reset >= 4 * search.states_since_reset) {
            search.reset_requested = true;
        } else if (search.resets_done > 0 || search.times_full >= 2) {
            search.gave_up = true;
        }
        return std::nullopt;
    }
    const uint32_t before = cache.state_count;
    auto target = computeLazyTransition(cache, state, byte_class, follow);
    if (!target) {
        search.gave_up = true;
        return std::nullopt;
    }
    search.states_since_reset += cache.state_count - before;
    return *target;
}

MatchVerdict matchLineLazyDfa(LazySearch& search, std::string_view line) {
    if (!resetLazyCacheIfDue(search)) return kUndecided;
    if (line.empty()) return decided(search.empty_matches);
    if (search.cache.is_match[search.start_state]) return kMatched;
    switch (scanLine(search, line, 0, line.size())) {
        case LineResult::Matched: return kMatched;
        case LineResult::NotMatched: return kNotMatched;
        case LineResult::Undecided: break;
    }
    return kUndecided;
}

MatchVerdict matchLineLazyDfaWord(LazySearch& search, std::string_view line) {
    if (!resetLazyCacheIfDue(search)) return kUndecided;
    if (line.empty()) return decided(search.empty_matches);
    const LazyDfaProgram& program = *search.program;
    const bool gives_up = program.high_byte_gives_up;
    const auto byte = [&](uint64_t i) { return static_cast<uint8_t>(line[i]); };
    if (gives_up && byte(0) >= 0x80) return kUndecided;
    uint32_t s = isWordByte(byte(0)) ? search.word_start_state : search.start_state;
    if (search.cache.is_match[s]) return kMatched;
    for (uint64_t i = 1; i < line.size(); ++i) {
        if (gives_up && byte(i) >= 0x80) return kUndecided;
        const FollowKind follow = isWordByte(byte(i)) ? FollowKind::Word : FollowKind::Other;
        const auto stepped = stepLazyDfa(search, s, program.classes.class_of[byte(i - 1)], follow);
        if (!stepped) return kUndecided;
        s = *stepped;
        if (search.cache.is_match[s]) return kMatched;
        if (program.anchored && s == search.cache.dead_state) return kNotMatched;
    }
    const auto stepped = stepLazyDfa(search, s, program.classes.class_of[byte(line.size() - 1)], FollowKind::End);
    if (!stepped) return kUndecided;
    return decided(search.cache.is_match[*stepped] != 0);
}

MatchVerdict matchLinesLazyDfa(LazySearch& search, std::string_view buffer) {
    if (!resetLazyCacheIfDue(search)) return kUndecided;
    uint64_t p = 0;
    while (p < buffer.size()) {
        const Position newline = findByte(buffer, p, '\n');
        const uint64_t end = newline ? *newline : buffer.size();
        if (end == p) {
            if (search.empty_matches) return kMatched;
        } else {
            if (search.cache.is_match[search.start_state]) return kMatched;
            switch (scanLine(search, buffer, p, end)) {
                case LineResult::Matched: return kMatched;
                case LineResult::NotMatched: break;
                case LineResult::Undecided: return kUndecided;
            }
        }
        p = end + 1;
    }
    return kNotMatched;
}

}  // namespace prask
