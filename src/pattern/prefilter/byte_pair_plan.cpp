/*
 * Chooses two offsets of a needle for a search to probe, preferring bytes of low rank. The
 * best-ranked offsets are collected first, then every pair among them is scored with an adjustment
 * for spacing and byte classes, and the winner is put in probe order. The default pair also
 * records whether its first byte counts as rare.
 */
#include "pattern/prefilter/byte_pair_plan.h"

#include <algorithm>
#include <array>
#include <climits>

#include "common/byte_tables.h"
#include "common/bytes.h"

namespace prask {

PairChoice pickRareBytePair(std::string_view needle) {
    size_t n = needle.size();
    if (n < 2) return {0, 0, INT32_MAX};

    // The six lowest-ranked offsets, ordered by rank; of equal ranks the
    // earlier offset comes first.
    struct Entry {
        uint16_t rank;
        uint32_t offset;
    };
    std::array<Entry, 6> list{};
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t rank = kByteRankTable[byteAt(needle, i)];
        if (count == list.size() && rank >= list[count - 1].rank) continue;
        size_t at = 0;
        while (at < count && list[at].rank <= rank) ++at;
        // A full list gives up its last entry, which the shift overwrites.
        size_t last = count < list.size() ? count : count - 1;
        for (size_t k = last; k > at; --k) list[k] = list[k - 1];
        list[at] = {rank, static_cast<uint32_t>(i)};
        if (count < list.size()) ++count;
    }

    int32_t best_score = INT32_MAX;
    uint64_t best_distance = 0;
    uint32_t best_lo = 0;
    uint32_t best_hi = 0;
    bool found = false;
    for (size_t x = 0; x < count; ++x) {
        for (size_t y = x + 1; y < count; ++y) {
            uint32_t lo = std::min(list[x].offset, list[y].offset);
            uint32_t hi = std::max(list[x].offset, list[y].offset);
            uint64_t distance = hi - lo;
            // Distances 1, 2 and 3 use planes 0, 1 and 2, and 4 or more use plane 3. Offsets in
            // the list are distinct, so the distance is at least 1 and the subtraction cannot
            // wrap.
            size_t plane = std::min<uint64_t>(distance, 4) - 1;
            int32_t score = list[x].rank + list[y].rank +
                            kPairAdjustTable[plane][kByteClassTable[byteAt(needle, lo)]]
                                            [kByteClassTable[byteAt(needle, hi)]];
            // On equal scores the pair further apart wins.
            if (!found || score < best_score || (score == best_score && distance > best_distance)) {
                found = true;
                best_score = score;
                best_distance = distance;
                best_lo = lo;
                best_hi = hi;
            }
        }
    }
    // The rarer byte is probed first; on equal frequencies the earlier offset.
    if (kByteFrequencyTable[byteAt(needle, best_hi)] < kByteFrequencyTable[byteAt(needle, best_lo)]) {
        return {best_hi, best_lo, best_score};
    }
    return {best_lo, best_hi, best_score};
}

BytePair defaultBytePair(std::string_view needle) {
    PairChoice choice = pickRareBytePair(needle);
    // Needs a needle of at least one byte: a single byte gives offsets 0 and 0, and offset 0 is
    // read here.
    bool rare = isRareByte(kByteFrequencyTable[byteAt(needle, choice.pos1)]);
    return {choice.pos1, choice.pos2, rare};
}

}  // namespace prask
