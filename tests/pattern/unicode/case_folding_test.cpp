#include "pattern/unicode/case_folding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/unicode_property.h"

namespace prask {
namespace {

std::vector<uint32_t> others(uint32_t cp) {
    const auto found = lookupSimpleCaseFold(cp);
    return {found.begin(), found.end()};
}

TEST(SimpleCaseFolding, KnownOrbits) {
    using V = std::vector<uint32_t>;
    EXPECT_EQ(others('K'), (V{'k', 0x212A}));
    EXPECT_EQ(others('k'), (V{'K', 0x212A}));
    EXPECT_EQ(others(0x212A), (V{'K', 'k'}));  // KELVIN SIGN
    EXPECT_EQ(others('s'), (V{'S', 0x017F}));  // LATIN SMALL LETTER LONG S
    EXPECT_EQ(others(0x03A3), (V{0x03C2, 0x03C3}));
    EXPECT_EQ(others(0x00DF), (V{0x1E9E}));
    EXPECT_EQ(others(0x0398), (V{0x03B8, 0x03D1, 0x03F4}));  // the largest orbits have four members
    EXPECT_EQ(others(0x1E921), (V{0x1E943}));                // ADLAM
    // No simple variant: digits, the dotted capital I (its folds are Turkic or full only), beyond the table.
    EXPECT_TRUE(others('1').empty());
    EXPECT_TRUE(others(0x0130).empty());
    EXPECT_TRUE(others(0x10FFFF).empty());
}

TEST(SimpleCaseFolding, TableIsAscendingAndEveryOrbitSymmetric) {
    const auto table = simpleCaseFoldTable();
    ASSERT_EQ(table.size(), 2938u);
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        if (i > 0) {
            ASSERT_LT(table[i - 1].code_point, entry.code_point);
        }
        ASSERT_GE(entry.other_count, 1u);
        ASSERT_LE(entry.other_count, 3u);
        const auto members = entry.otherMembers();
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
        for (size_t k = entry.other_count; k < 3; ++k) EXPECT_EQ(entry.others[k], 0u);
        // Every other member lists this one and the same remaining members: the orbit is the same set seen from
        // each of its members.
        std::set<uint32_t> orbit(members.begin(), members.end());
        orbit.insert(entry.code_point);
        ASSERT_EQ(orbit.size(), entry.other_count + 1) << std::hex << entry.code_point;
        for (uint32_t other : members) {
            std::set<uint32_t> seen(lookupSimpleCaseFold(other).begin(), lookupSimpleCaseFold(other).end());
            seen.insert(other);
            EXPECT_EQ(seen, orbit) << std::hex << entry.code_point << " / " << other;
        }
    }
}

TEST(SimpleCaseFolding, AgreesWithTheCaseProperties) {
    // An independent part of the database: every member of an orbit is cased and changes under some case
    // mapping.
    const auto cased = *lookupUnicodeProperty("Cased");
    const auto cwcm = *lookupUnicodeProperty("Changes_When_Casemapped");
    for (const auto& entry : simpleCaseFoldTable()) {
        EXPECT_TRUE(rangesContain(cased, entry.code_point)) << std::hex << entry.code_point;
        EXPECT_TRUE(rangesContain(cwcm, entry.code_point)) << std::hex << entry.code_point;
    }
}

}  // namespace
}  // namespace prask
