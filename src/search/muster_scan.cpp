/*
 * Finds which patterns can occur in a text, and then which really do. musterWhichOccur starts from
 * the preset bits, runs the dragnet or the trawl over the long literals, and searches the short
 * ones one by one. All these stages share a Marks, which sets pattern bits in the caller's array
 * and counts the wanted patterns still unseen; once the count is zero, the rest of the text is not
 * read. findOccurringPatterns takes the resulting candidates and asks the matchers of those that
 * no exact bit proves, or falls back to the combined matcher and then the single ones when there
 * are no tiers.
 */
#include "search/muster.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "search/match_entry.h"
#include "search/substring.h"

namespace prask {

namespace {

constexpr uint64_t kWindowBytes = 16;
// The loads start at q, q + 1 and q + 2, so a window reads 18 bytes to test 16 start positions.
constexpr uint64_t kWindowSpan = kWindowBytes + 2;  // three loads of 16 bytes
constexpr uint64_t kTrawlLanes = 6;
constexpr uint64_t kTrawlLaneSlack = 378;

// Marks patterns in the caller's bitset and counts down the wanted ones.
struct Marks {
    // `remaining` must equal the number of wanted patterns whose bit is still clear. A pattern
    // found twice is counted once; counting it again would end the scan too early.
    uint64_t* bits;
    uint64_t remaining;

    bool marked(uint32_t pattern) const { return (bits[pattern / 64] >> (pattern % 64)) & 1; }
    // True once every wanted pattern is marked.
    bool mark(uint32_t pattern) {
        if (marked(pattern)) return false;
        bits[pattern / 64] |= uint64_t{1} << (pattern % 64);
        return --remaining == 0;
    }
};

// Tries the literals of a bucket whose fingerprint was seen at `at`; true
// once every wanted pattern is marked.
bool tryBucket(const MusterTiers& tiers, std::string_view text, uint64_t bucket, uint64_t at, Marks& marks) {
    // A fingerprint hit is only a hint, because the tables test nibbles separately and merge a
    // bucket's literals. If "abc" and "xbc" share a bucket, "hbc" passes too: 'h' (0x68) takes its
    // high nibble from 'a' (0x61) and its low one from 'x' (0x78). Hence the full comparison.
    for (uint32_t k = tiers.bucket_starts[bucket]; k < tiers.bucket_starts[bucket + 1]; ++k) {
        const uint32_t literal_index = tiers.dragnet_order[k];
        const uint32_t pattern = tiers.literal_pattern[literal_index];
        const std::string_view literal = tiers.literals[literal_index];
        // The fingerprint covers three bytes at most, so a longer literal may run past the end of
        // the text; the length test must come before memcmp.
        if (marks.marked(pattern) || at + literal.size() > text.size()) continue;
        if (std::memcmp(text.data() + at, literal.data(), literal.size()) == 0 && marks.mark(pattern)) return true;
    }
    return false;
}

// The buckets of one bank seen at each of a window's positions: bit k of
// masks[j] for bucket k at position q + j. True once every wanted pattern
// is marked.
bool tryHits(const MusterTiers& tiers, std::string_view text, uint64_t bank, uint64_t q, uint32_t hit_positions,
             const uint8_t* masks, Marks& marks) {
    // Clearing the lowest set bit each round visits the hits in text order: 0b1010 gives j = 1,
    // then j = 3.
    for (; hit_positions != 0; hit_positions &= hit_positions - 1) {
        const uint64_t j = static_cast<uint64_t>(__builtin_ctz(hit_positions));
        for (uint8_t mask = masks[j]; mask != 0; mask &= static_cast<uint8_t>(mask - 1)) {
            const uint64_t bucket = bank * 8 + static_cast<uint64_t>(__builtin_ctz(mask));
            if (tryBucket(tiers, text, bucket, q + j, marks)) return true;
        }
    }
    return false;
}

// The dragnet's windows of 32 positions, where the processor has AVX2;
// leaves `q` at the first position no window covered.
__attribute__((target("avx2"))) bool dragnetWideScan(const MusterTiers& tiers, std::string_view text, uint64_t& q,
                                                     Marks& marks) {
    constexpr uint64_t kWideBytes = 32;
    const uint64_t size = text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    __m256i tables[4][6];
    for (uint64_t bank = 0; bank < tiers.bank_count; ++bank) {
        for (size_t t = 0; t < 6; ++t) {
            // The 256-bit shuffle looks up each 128-bit half separately, so both halves need a
            // copy of the table. The aligned load relies on the alignas(16) of nibble_tables.
            tables[bank][t] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(tiers.nibble_tables[bank][t].data())));
        }
    }
    for (; q + kWideBytes + 2 <= size; q += kWideBytes) {
        __m256i lows[3];
        __m256i highs[3];
        for (int j = 0; j < 3; ++j) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + q + j));
            lows[j] = _mm256_and_si256(v, low_nibbles);
            // The shift works on 16-bit units and pulls in bits of the neighbouring byte; the mask
            // removes them and keeps each index below 16.
            highs[j] = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles);
        }
        for (uint64_t bank = 0; bank < tiers.bank_count; ++bank) {
            // Bit k of a position survives only if all six lookups contain it, that is, if the
            // three bytes there fit bucket k.
            __m256i hits = _mm256_set1_epi8(static_cast<char>(0xFF));
            for (int j = 0; j < 3; ++j) {
                hits = _mm256_and_si256(hits, _mm256_shuffle_epi8(tables[bank][2 * j], lows[j]));
                hits = _mm256_and_si256(hits, _mm256_shuffle_epi8(tables[bank][2 * j + 1], highs[j]));
            }
            const auto hit_positions =
                ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, _mm256_setzero_si256())));
            if (hit_positions == 0) continue;
            alignas(32) uint8_t masks[kWideBytes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(masks), hits);
            if (tryHits(tiers, text, bank, q, hit_positions, masks, marks)) return true;
        }
    }
    return false;
}

bool dragnetScan(const MusterTiers& tiers, std::string_view text, Marks& marks) {
    const uint64_t size = text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    uint64_t q = 0;
    // The wide scan stops with at most 33 bytes left, and the narrow loop goes on from the same q.
    // For 50 bytes, one wide window covers starts 0 to 31, one narrow window 32 to 47, and the
    // search below takes 48 onwards.
    if (tiers.wide && dragnetWideScan(tiers, text, q, marks)) return true;
    for (; q + kWindowSpan <= size; q += kWindowBytes) {
        __m128i lows[3];
        __m128i highs[3];
        for (int j = 0; j < 3; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + q + j));
            lows[j] = _mm_and_si128(v, low_nibbles);
            highs[j] = _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles);
        }
        for (uint64_t bank = 0; bank < tiers.bank_count; ++bank) {
            const auto& tables = tiers.nibble_tables[bank];
            __m128i hits = _mm_set1_epi8(static_cast<char>(0xFF));
            for (int j = 0; j < 3; ++j) {
                const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(tables[2 * j].data()));
                const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(tables[2 * j + 1].data()));
                hits = _mm_and_si128(hits, _mm_shuffle_epi8(low, lows[j]));
                hits = _mm_and_si128(hits, _mm_shuffle_epi8(high, highs[j]));
            }
            // Most windows hit no bucket at all: only positions with a hit are visited.
            const uint32_t hit_positions =
                ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hits, _mm_setzero_si128()))) & 0xFFFF;
            // The complement also sets the 16 bits above the movemask result; without the 0xFFFF,
            // tryHits would read past masks[15].
            if (hit_positions == 0) continue;
            alignas(16) uint8_t masks[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(masks), hits);
            if (tryHits(tiers, text, bank, q, hit_positions, masks, marks)) return true;
        }
    }
    // The start positions no window covered.
    for (uint32_t literal_index : tiers.dragnet_order) {
        const uint32_t pattern = tiers.literal_pattern[literal_index];
        if (marks.marked(pattern)) continue;
        // Searching from q is enough: every earlier start was tested by a window, even for
        // literals reaching beyond it.
        if (findSubstring(text, q, tiers.literals[literal_index]) && marks.mark(pattern)) return true;
    }
    return false;
}

// One trawl step; true once every wanted pattern is marked.
bool trawlStep(const MusterTiers& tiers, uint32_t& state, uint8_t byte, Marks& marks) {
    state = tiers.transitions[uint64_t{state} * tiers.class_count + tiers.byte_class[byte]];
    if (!tiers.has_output[state]) return false;
    // Visits the literals ending here from the longest to its shorter suffixes, so a text ending
    // in "abc" marks both "abc" and "bc".
    for (uint32_t s = state; s != kNoIndex; s = tiers.output_link[s]) {
        for (uint32_t k = tiers.first_output[s]; k != kNoIndex; k = tiers.next_output[k]) {
            if (marks.mark(tiers.literal_pattern[k])) return true;
        }
    }
    return false;
}

bool trawlScan(const MusterTiers& tiers, std::string_view text, Marks& marks) {
    const uint64_t size = text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Short texts are read in one pass. The bound also keeps every lane start inside the text, so
    // end[k] - at[k] below cannot wrap.
    if (size < kTrawlLanes * tiers.max_literal_len + kTrawlLaneSlack) {
        marks.remaining = stepTrawlAutomaton(tiers, text, 0, marks.bits, marks.remaining);
        return marks.remaining == 0;
    }
    // Neighbouring lanes overlap by the longest literal less one byte, so a
    // literal across a lane boundary is seen whole by the earlier lane.
    const uint64_t width = (size + kTrawlLanes - 1) / kTrawlLanes;
    // Six lanes advance in turn, so one lane's table lookups need not wait for another's. With
    // 1000 bytes and a longest literal of 5, width is 167: lane 0 reads 0 to 170, lane 1 starts at
    // 167, and lane 5 reads 835 to 999. `shortest` is then 165, and lanes 0 to 4 have 6 bytes left
    // for the loop after it.
    uint64_t at[kTrawlLanes];
    uint64_t end[kTrawlLanes];
    uint32_t state[kTrawlLanes] = {};
    uint64_t shortest = UINT64_MAX;
    for (uint64_t k = 0; k < kTrawlLanes; ++k) {
        at[k] = k * width;
        end[k] = std::min(at[k] + width + tiers.max_literal_len - 1, size);
        shortest = std::min(shortest, end[k] - at[k]);
    }
    for (uint64_t step = 0; step < shortest; ++step) {
        for (uint64_t k = 0; k < kTrawlLanes; ++k) {
            if (trawlStep(tiers, state[k], bytes[at[k] + step], marks)) return true;
        }
    }
    for (uint64_t k = 0; k < kTrawlLanes; ++k) {
        // Each lane resumes from its own state, so a literal begun before the cut is still found.
        // The bits are shared by pointer but the count is passed by value, so it must be stored
        // before the next lane runs.
        marks.remaining = stepTrawlAutomaton(tiers, text.substr(at[k] + shortest, end[k] - at[k] - shortest), state[k],
                                             marks.bits, marks.remaining);
        if (marks.remaining == 0) return true;
    }
    return false;
}

}  // namespace

uint64_t stepTrawlAutomaton(const MusterTiers& tiers, std::string_view bytes, uint32_t state, uint64_t* candidates,
                            uint64_t remaining) {
    // `remaining` must be the number of wanted patterns not yet marked in `candidates`, and not
    // zero.
    Marks marks{candidates, remaining};
    for (const char c : bytes) {
        if (trawlStep(tiers, state, static_cast<uint8_t>(c), marks)) return 0;
    }
    return marks.remaining;
}

bool musterWhichOccur(const MusterTiers& tiers, std::string_view text, uint64_t* candidates, uint64_t word_count,
                      std::span<const uint64_t> skipped) {
    std::copy_n(tiers.preset.begin(), std::min<uint64_t>(word_count, tiers.preset.size()), candidates);
    Marks marks{candidates, tiers.wanted_count};
    // A skipped pattern with probe literals counts as found from the start; its bit is cleared at the end.
    const size_t skipped_words = std::min<size_t>({skipped.size(), word_count, tiers.preset.size()});
    for (size_t w = 0; w < skipped_words; ++w) {
        const uint64_t patterns_here = tiers.pattern_count - 64 * w;
        // Shifting by 64 is undefined, hence the separate case for a full word. With 70 patterns,
        // word 1 holds 6 of them and in_set is 0x3F, so stray bits in `skipped` do not lower the
        // count.
        const uint64_t in_set = patterns_here >= 64 ? ~uint64_t{0} : (uint64_t{1} << patterns_here) - 1;
        // candidates still equals preset here, so this picks only patterns that wanted_count
        // includes. With preset 0b001 and skipped 0b011, found is 0b010 and the count drops by
        // one; the last loop clears both bits.
        const uint64_t found = skipped[w] & in_set & ~candidates[w];
        candidates[w] |= found;
        marks.remaining -= static_cast<uint64_t>(std::popcount(found));
    }
    bool done = marks.remaining == 0;
    if (!done && tiers.has_dragnet) done = dragnetScan(tiers, text, marks);
    if (!done && tiers.has_trawl) done = trawlScan(tiers, text, marks);
    if (!done) {
        // Comes after the long literals, so patterns they have already marked cost no further
        // search.
        for (uint32_t literal_index : tiers.short_literals) {
            const uint32_t pattern = tiers.literal_pattern[literal_index];
            if (marks.marked(pattern)) continue;
            if (findSubstring(text, 0, tiers.literals[literal_index]) && marks.mark(pattern)) break;
        }
    }
    for (size_t w = 0; w < skipped_words; ++w) candidates[w] &= ~skipped[w];
    return std::any_of(candidates, candidates + word_count, [](uint64_t word) { return word != 0; });
}

void findOccurringPatterns(const Muster& muster, MusterScratch& scratch, std::string_view text,
                           std::vector<bool>& occurs, std::span<const uint64_t> skipped) {
    const size_t n = muster.matchers.size();
    occurs.assign(n, false);
    auto ask = [&](size_t i) { return containsMatch(muster.matchers[i], text, scratch.pattern_scratches[i]); };
    if (muster.has_tiers) {
        if (!musterWhichOccur(muster.tiers, text, scratch.candidates.data(), scratch.candidates.size(), skipped)) {
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!((scratch.candidates[i / 64] >> (i % 64)) & 1)) continue;
            // A preset pattern has no exact bit, so its matcher is always asked.
            occurs[i] = ((muster.tiers.exact[i / 64] >> (i % 64)) & 1) || ask(i);
        }
        return;
    }
    // Words missing from `skipped` count as zero, so those patterns are looked for.
    auto skips = [skipped](size_t i) { return i / 64 < skipped.size() && ((skipped[i / 64] >> (i % 64)) & 1); };
    size_t wanted = n;
    for (size_t i = 0; i < n; ++i) wanted -= skips(i);
    // Leaving here keeps the all-false answers assigned at the top. The combined matcher's yes
    // does not say which pattern matched, so each wanted one is still asked.
    if (wanted == 0 || (muster.has_combined && !containsMatch(muster.combined, text, scratch.combined_scratch))) return;
    for (size_t i = 0; i < n; ++i) occurs[i] = !skips(i) && ask(i);
}

}  // namespace prask
