/*
 * Tests the lookup from character name to code point in both directions that the data allows.
 * Listed names are decoded from the packed blob by a second, simple decoder and looked up again.
 * Names that follow a rule, the ideographs numbered in hex and the Hangul syllables spelled from
 * their parts, are generated forwards and must lead back to their code point. A table of single
 * cases covers aliases, spelling rules and the edges of the ranges.
 */
#include "pattern/unicode/char_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/unicode_data.h"
#include "pattern/unicode/unicode_property.h"

namespace prask {
namespace {

using unicode_data::kNameBlob;
using unicode_data::kNameGroupOffsets;

// One decoded name with the code point found at the same index of kNameCodePoints.
struct ListedName {
    std::string name;
    uint32_t code_point;
};

// Every listed name, decoded from the grouped blob by the plain reading of its layout.
std::vector<ListedName> decodeAllNames() {
    std::vector<ListedName> names;
    for (size_t group = 0; group < kNameGroupOffsets.size(); ++group) {
        // The offsets hold group starts only, so a group ends where the next one begins and the
        // last one at the end of the blob.
        const size_t end = group + 1 < kNameGroupOffsets.size() ? kNameGroupOffsets[group + 1] : kNameBlob.size();
        size_t pos = kNameGroupOffsets[group];
        // The name starts afresh with each group, so prefixes are shared within a group but not
        // across its border, and a group can be decoded without the ones before it.
        std::string name;
        bool first = true;
        while (pos < end) {
            // The first name of a group is stored whole, as a length byte and the text. Length
            // bytes carry an offset of 32, so a stored 40 means 8 characters.
            if (first) {
                const size_t length = byteAt(kNameBlob, pos) - 32u;
                name.assign(kNameBlob.substr(pos + 1, length));
                pos += 1 + length;
                first = false;
            } else {
                // Later names store how much they share with the name before, how many characters
                // follow, and those characters. If "LATIN SMALL LETTER AE" came right after "LATIN
                // SMALL LETTER A", it would take the bytes 52 and 33 and the letter E: 20 shared,
                // 1 new.
                const size_t shared = byteAt(kNameBlob, pos) - 32u;
                const size_t rest = byteAt(kNameBlob, pos + 1) - 32u;
                // Shortening the previous name in place leaves the shared prefix, which is why a
                // group must be read in order from its start.
                name.resize(shared);
                name.append(kNameBlob.substr(pos + 2, rest));
                pos += 2 + rest;
            }
            // The code points run parallel to the names across all groups. The index is taken
            // before the push, so it is the position of this very name.
            names.push_back({name, unicode_data::kNameCodePoints[names.size()]});
        }
    }
    return names;
}

TEST(CharNameTable, GroupedSortedAndComplete) {
    EXPECT_EQ(kNameGroupOffsets.size(), 1266u);
    EXPECT_EQ(unicode_data::kNameCodePoints.size(), 40490u);
    const auto names = decodeAllNames();
    ASSERT_EQ(names.size(), 40490u);
    // With the other 1,265 groups full, the last one holds 10 names: 40,490 - 1,265 * 32 = 10.
    EXPECT_EQ(names.size() - (kNameGroupOffsets.size() - 1) * unicode_data::kNameGroupSize, 10u);

    // Names of unassigned, private-use or surrogate code points would be wrong data.
    const auto cn = *lookupUnicodeProperty("Cn");
    const auto co = *lookupUnicodeProperty("Co");
    const auto cs = *lookupUnicodeProperty("Cs");
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& [name, cp] = names[i];
        if (i > 0) {
            // Strict order also rules out a name listed twice, so a name cannot stand for two code
            // points.
            ASSERT_LT(names[i - 1].name, name);
        }
        ASSERT_LE(name.size(), kMaxCharNameLength);
        EXPECT_FALSE(rangesContain(cn, cp) || rangesContain(co, cp) || rangesContain(cs, cp)) << name;
        // Every listed name finds its own code point, in any letter case.
        ASSERT_EQ(lookupCharName(name), cp) << name;
        // As 97 is 3 * 32 + 1, successive samples move one place further within their groups of
        // 32, so whole names and prefix-packed ones are both tried in lower case.
        if (i % 97 == 0) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(asciiLower(static_cast<uint8_t>(c)));
            EXPECT_EQ(lookupCharName(lower), cp) << lower;
        }
    }
}

TEST(LookupCharName, EdgeCases) {
    struct Case {
        std::string name;
        std::optional<uint32_t> cp;
    };
    // Letter case is free, but spaces must match exactly: an underscore in place of a space, a
    // doubled space and a leading space all fail. In an ideograph number, single underscores may
    // stand between digits, not before the first or after the last, and a padding zero as in 04E00
    // is refused. A number too large for 64 bits must fail as well, not wrap into a valid one. In
    // the last case the NUL is part of the name, hence the explicit length.
    const Case cases[] = {
        {"latin small letter a", 0x61},
        {"LATIN SMALL LETTER A", 0x61},
        {"LATIN_SMALL_LETTER_A", std::nullopt},
        {"LATIN SMALL LETTER  A", std::nullopt},
        {" LATIN SMALL LETTER A", std::nullopt},
        {"BEL", 0x07},
        {"bel", 0x07},
        {"BELL", 0x1F514},
        {"ALERT", 0x07},
        {"LINE FEED", 0x0A},
        {"ZWJ", 0x200D},
        {"NBSP", 0x00A0},
        {"BYTE ORDER MARK", 0xFEFF},
        {"LATIN CAPITAL LETTER GHA", 0x01A2},  // a correction
        {"LATIN CAPITAL LETTER OI", 0x01A2},   // and the name it corrects
        {"PADDING CHARACTER", 0x80},
        {"ABACUS", 0x1F9EE},  // the first name of all
        {"A", std::nullopt},   // before the first name
        {"ZZZZ", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
        {"cjk unified ideograph-4e00", 0x4E00},
        {"CJK UNIFIED IDEOGRAPH-4E_00", 0x4E00},
        {"CJK UNIFIED IDEOGRAPH-4_E_0_0", 0x4E00},
        {"CJK UNIFIED IDEOGRAPH-04E00", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-_4E00", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E00_", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-3400", 0x3400},
        {"CJK UNIFIED IDEOGRAPH-4DBF", 0x4DBF},
        {"CJK UNIFIED IDEOGRAPH-4DC0", std::nullopt},  // a hexagram symbol, not an ideograph
        {"CJK UNIFIED IDEOGRAPH-9FFF", 0x9FFF},
        {"CJK UNIFIED IDEOGRAPH-A000", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-20000", 0x20000},
        {"CJK UNIFIED IDEOGRAPH-323AF", 0x323AF},
        {"CJK UNIFIED IDEOGRAPH-323B0", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-2EE5D", 0x2EE5D},
        {"CJK UNIFIED IDEOGRAPH-", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4E0", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-4G00", std::nullopt},
        {"CJK UNIFIED IDEOGRAPH-FFFFFFFFFFFFFFFF4E00", std::nullopt},
        {"CJK COMPATIBILITY IDEOGRAPH-F900", 0xF900},
        {"TANGUT IDEOGRAPH-17000", 0x17000},
        {"TANGUT IDEOGRAPH-18D08", 0x18D08},
        {"TANGUT IDEOGRAPH-18800", std::nullopt},
        {"TANGUT COMPONENT-001", 0x18800},
        {"HANGUL SYLLABLE GA", 0xAC00},
        {"HANGUL SYLLABLE GAG", 0xAC01},
        {"HANGUL SYLLABLE A", 0xC544},
        {"HANGUL SYLLABLE HIH", 0xD7A3},
        {"hangul syllable gag", 0xAC01},
        {"HANGUL SYLLABLE ", std::nullopt},
        {"HANGUL SYLLABLE", std::nullopt},
        {"HANGUL SYLLABLE Q", std::nullopt},
        {"HANGUL SYLLABLE GAGX", std::nullopt},
        {"", std::nullopt},
        {std::string(88, 'A'), std::nullopt},
        {std::string(89, 'A'), std::nullopt},
        {std::string("BEL\0", 4), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lookupCharName(c.name), c.cp) << '"' << c.name << '"';
}

TEST(LookupCharName, AlgorithmicRowsAreIdeographsByNumber) {
    const auto unified = *lookupUnicodeProperty("Unified_Ideograph");
    const auto ideographic = *lookupUnicodeProperty("Ideographic");
    ASSERT_EQ(unicode_data::kAlgorithmicNames.size(), 12u);
    char name[64];
    for (const auto& row : unicode_data::kAlgorithmicNames) {
        // Rows with the unified prefix must satisfy the narrower Unified_Ideograph property, rows
        // with another prefix just Ideographic.
        const bool cjk = row.prefix == "CJK UNIFIED IDEOGRAPH-";
        for (uint32_t cp = row.first; cp <= row.last; ++cp) {
            ASSERT_TRUE(rangesContain(cjk ? unified : ideographic, cp)) << std::hex << cp;
            // The prefix is printed by its length because a string_view need not end in NUL. %04X
            // pads to four digits and adds none beyond that, giving 4E00 and 20000, the spellings
            // the lookup accepts.
            std::snprintf(name, sizeof name, "%.*s%04X", static_cast<int>(row.prefix.size()), row.prefix.data(), cp);
            ASSERT_EQ(lookupCharName(name), cp) << name;
        }
    }
}

TEST(LookupCharName, EveryHangulSyllable) {
    // The syllable names of the standard (leading consonant, vowel, trailing consonant), built forwards; the
    // lookup has to find the split back, even where parts share letters or are empty.
    const char* leading[] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                             "SS", "",  "J", "JJ", "C", "K", "T", "P", "H"};
    const char* vowels[] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
                            "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
    const char* trailing[] = {"",  "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
                              "LP", "LH", "M", "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};
    // Code points run with the trailing part fastest, then the vowel, then the leading consonant,
    // so the loops must nest in this order and the arrays keep theirs. A leading part spans 21 *
    // 28 = 588 syllables. The empty one has index 11, so "A" is 0xAC00 + 11 * 588 = 0xC544.
    uint32_t cp = 0xAC00;
    for (const char* l : leading) {
        for (const char* v : vowels) {
            for (const char* t : trailing) {
                const std::string name = std::string("HANGUL SYLLABLE ") + l + v + t;
                ASSERT_EQ(lookupCharName(name), cp) << name;
                ++cp;
            }
        }
    }
    // 19 * 21 * 28 = 11,172 syllables, which puts the counter one past the last, 0xD7A3.
    EXPECT_EQ(cp, 0xD7A4u);
}

}  // namespace
}  // namespace prask
