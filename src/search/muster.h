// A muster: a compiled set of N patterns that tells, for one text at a time,
// which of them occur in it. Every pattern gives probe literals (byte strings
// of which each of its matches holds one); one scan finds them all, and only
// the patterns whose probe literal was seen go to their own matchers. The
// scan is a tier chosen by the number of long literals: the dragnet (buckets
// of 3-byte fingerprints probed 16 positions at a time with nibble tables,
// 32 where the processor has AVX2) for few, the trawl (an Aho-Corasick
// automaton over byte classes) for many. A combined matcher over the
// alternation of all patterns screens texts when there are no probe literals
// to scan.
//
// How a caller learns which patterns occur: with tiers, musterWhichOccur
// gives the candidates; a candidate whose `exact` bit is set occurs, any
// other is asked of its own matcher with containsMatch. Without tiers, a
// combined matcher's no means none occurs (its yes with all_plain: at least
// one does); otherwise every matcher is asked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"

namespace prask {

inline constexpr uint32_t kNoIndex = UINT32_MAX;

struct MusterTiers {
    // Dragnet: per bank, tables for byte 0 low and high nibble, byte 1 low and
    // high, byte 2 low and high; bit k of an entry stands for bucket k of the bank.
    alignas(16) std::array<std::array<std::array<uint8_t, 16>, 6>, 4> nibble_tables{};
    uint64_t bank_count = 0;
    std::vector<uint32_t> dragnet_order;     // long literals, in bucket order
    std::array<uint32_t, 33> bucket_starts{};  // bucket b: dragnet_order[starts[b], starts[b + 1])
    bool has_dragnet = false;
    bool wide = false;  // the dragnet takes 32 positions at a time (the processor has AVX2)

    std::vector<std::string_view> literals;  // point into the matchers
    std::vector<uint32_t> literal_pattern;

    // Trawl: a dense table over byte classes, row = state.
    std::vector<uint32_t> transitions;
    std::vector<uint32_t> first_output;  // per state: first literal ending here
    std::vector<uint32_t> next_output;   // per literal: next in the same state's list
    std::vector<uint32_t> output_link;   // per state: nearest failure state with output
    std::vector<uint8_t> has_output;
    uint64_t max_literal_len = 0;
    uint32_t class_count = 0;
    uint32_t state_count = 0;
    std::array<uint8_t, 256> byte_class{};  // class 0: bytes of no long literal
    bool has_trawl = false;

    std::vector<uint32_t> short_literals;  // literals of 0 or 1 byte, searched one by one
    std::vector<uint64_t> preset;          // bit i: pattern i has no probe literal
    std::vector<uint64_t> exact;           // bit i: a probe literal of pattern i proves a match
    uint64_t pattern_count = 0;
    uint64_t wanted_count = 0;  // patterns with probe literals
};

struct Muster {
    CompiledMatcher combined;
    bool has_combined = false;
    MusterTiers tiers;
    bool has_tiers = false;
    std::vector<CompiledMatcher> matchers;  // pattern i at position i
    std::string alternation;
    bool all_plain = false;  // no pattern asks for whole words or PCRE2
};

struct MusterScratch {
    std::vector<SearchScratch> pattern_scratches;
    SearchScratch combined_scratch;  // empty without a combined matcher
    std::vector<uint64_t> candidates;
};

// Errors: OutOfMemory, or the first failing pattern's buildMatcher error.
// A combined matcher or tiers that cannot be built are left out.
Result<Muster> buildMuster(const std::vector<MatcherOptions>& options);

// Error: OutOfMemory.
Result<MusterScratch> createMusterScratch(const Muster& muster);

// With has_tiers only. Writes the candidate bitset ((N + 63) / 64 words; bit
// i mod 64 of word i / 64 is pattern i): pattern i has no probe literal, or
// one of them occurs in the text. True when any bit is set. The patterns set
// in `skipped` (the same bits; missing words are 0) are left out: never
// candidates, and the scan stops once the others are found.
bool musterWhichOccur(const MusterTiers& tiers, std::string_view text, uint64_t* candidates, uint64_t word_count,
                      std::span<const uint64_t> skipped = {});

// What a caller learns from the muster: occurs[i] (resized to N) tells whether
// pattern i matches somewhere in the text. Candidates of the tiers are proven
// by their exact bit or asked of their own matcher; without tiers a combined
// matcher's no answers for all, else every matcher is asked. The patterns
// set in `skipped` (as musterWhichOccur reads it) are not looked for: false.
void findOccurringPatterns(const Muster& muster, MusterScratch& scratch, std::string_view text,
                           std::vector<bool>& occurs, std::span<const uint64_t> skipped = {});

// Runs the trawl from `state` over the bytes, marking the patterns of the
// literals it finds; returns the new remaining count (0 once every wanted
// pattern is marked, and then the rest is not read).
uint64_t stepTrawlAutomaton(const MusterTiers& tiers, std::string_view bytes, uint32_t state, uint64_t* candidates,
                            uint64_t remaining);

}  // namespace prask
