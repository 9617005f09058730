/*
 * Prepares byte sets for searching. One function condenses a single set into a frequency score
 * and, where the set allows, one byte or up to eight ranges. The other starts with all 256 byte
 * values in one class and splits it by one set after another, so that bytes end up together when
 * no applied set tells them apart.
 */
#include "pattern/forms/byte_classes.h"

#include <algorithm>

#include "common/byte_tables.h"
#include "common/bytes.h"

namespace prask {

ByteSetPlan makeByteSetPlan(const ByteSet& set) {
    ByteSetPlan plan;
    plan.set = set;
    int members = set.count();
    if (members == 1) {
        for (unsigned b = 0; b < 256; ++b) {
            // The added 0x100 keeps byte 0 apart from the default 0, which means no single byte.
            if (set.contains(static_cast<uint8_t>(b))) plan.single = static_cast<uint16_t>(0x100 + b);
        }
    } else {
        // A ninth run leaves the set without a range form.
        unsigned runs = 0;
        forEachByteRun(set, [&](uint8_t first, uint8_t last) {
            if (runs == 8) {
                runs = 0;
                return false;
            }
            plan.ranges[runs++] = {first, last};
            return true;
        });
        plan.range_count = static_cast<uint8_t>(runs);
    }
    // Must return before the division below, where the weight of an empty set would be zero.
    if (members == 0) {
        plan.score = 0xFFFF0000;
        return plan;
    }
    uint32_t weight = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (set.contains(static_cast<uint8_t>(b))) weight += std::max<uint16_t>(kByteFrequencyTable[b], 1);
    }
    // The cap keeps the weight within the low 16 bits and the spacing at 1 or more; a weight of
    // 100 gives a spacing of 65535 / 100 = 655.
    weight = std::min<uint32_t>(weight, 65535);
    plan.score = (65535 / weight) * 65536 + weight;
    return plan;
}

ByteClassMap buildByteClasses(std::span<const NfaState> states, bool split_word) {
    ByteClassMap map;
    // Splits every class by membership in `set`; new ids follow the smallest
    // byte of each (old class, member) pair.
    auto refine = [&map](const ByteSet& set) {
        std::array<int16_t, 512> renumber;
        renumber.fill(-1);
        uint16_t count = 0;
        std::array<uint8_t, 256> next{};
        for (unsigned b = 0; b < 256; ++b) {
            // Each old class has two keys, so the greatest is 255 * 2 + 1 = 511.
            size_t key = map.class_of[b] * 2u + (set.contains(static_cast<uint8_t>(b)) ? 1 : 0);
            if (renumber[key] < 0) renumber[key] = static_cast<int16_t>(count++);
            next[b] = static_cast<uint8_t>(renumber[key]);
        }
        map.class_of = next;
        map.count = count;
    };
    for (const NfaState& state : states) {
        // With 256 classes each byte is alone, so no further set can split anything.
        if (map.count >= 256) break;
        if (state.kind == NfaKind::ByteClass) refine(state.bytes);
    }
    if (split_word && map.count < 256) {
        ByteSet word;
        for (unsigned b = 0; b < 128; ++b) {
            if (isWordByte(static_cast<uint8_t>(b))) word.insert(static_cast<uint8_t>(b));
        }
        refine(word);
    }
    for (unsigned b = 0; b < 256; ++b) map.representative[map.class_of[b]] = static_cast<uint8_t>(b);
    return map;
}

}  // namespace prask
