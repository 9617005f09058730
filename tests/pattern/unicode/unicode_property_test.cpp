/*
 * Checks the Unicode property tables and the lookups built on them. The first tests look at the
 * raw rows: their order, the form of their range lists, and whether categories and scripts divide
 * the code points as they should. These comparisons expand ranges into one flag or counter per
 * code point, so they do not depend on the range search. The later tests go through the public
 * lookups and compare the spans they return with rows found by exact name.
 */
#include "pattern/unicode/unicode_property.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "pattern/unicode/unicode_data.h"
#include "pattern/unicode/unicode_word_table.h"

namespace prask {
namespace {

using unicode_data::kPropertyRows;
using unicode_data::PropertyKind;
using Ranges = std::span<const CodePointRange>;

// A row of the main table by its exact name; independent of the loose lookup.
Ranges row(std::string_view name) {
    for (const auto& r : kPropertyRows) {
        if (r.name == name) return unicode_data::propertyRanges(r);
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the caller goes on with an empty list.
    ADD_FAILURE() << "no row " << name;
    return {};
}

uint64_t codePointCount(Ranges ranges) {
    uint64_t total = 0;
    // Both ends belong to the range, hence the + 1: D800..DFFF counts as 2,048.
    for (const auto& r : ranges) total += r.hi - r.lo + 1;
    return total;
}

// One flag per code point, for set comparisons that do not trust the range arithmetic.
std::vector<uint8_t> membership(Ranges ranges) {
    std::vector<uint8_t> in(kMaxCodePoint + 1, 0);
    // std::fill stops before its end iterator while hi is inclusive, so the end is hi + 1. This
    // needs hi to be at most kMaxCodePoint, or the write would leave the vector.
    for (const auto& r : ranges) std::fill(in.begin() + r.lo, in.begin() + r.hi + 1, 1);
    return in;
}

// Requires a list to be non-empty, ascending and as short as possible. The assertion on emptiness
// leaves this helper alone, and the calling test carries on with its next list.
void expectWellFormed(Ranges ranges, std::string_view what) {
    ASSERT_FALSE(ranges.empty()) << what;
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_LE(ranges[i].lo, ranges[i].hi) << what << " range " << i;
        EXPECT_LE(ranges[i].hi, kMaxCodePoint) << what << " range " << i;
        if (i > 0) {
            // A gap of at least one code point is required. 30..39 followed by 3A..40 fails, since
            // 3A is not above 39 + 1 and the two should be one range.
            EXPECT_GT(ranges[i].lo, ranges[i - 1].hi + 1) << what << " range " << i << " touches";
        }
    }
}

TEST(UnicodePropertyTable, RowsInTheirOrder) {
    ASSERT_EQ(kPropertyRows.size(), 270u);
    size_t counts[3] = {};
    for (size_t i = 0; i < kPropertyRows.size(); ++i) {
        const auto kind = kPropertyRows[i].kind;
        // The enum value serves as the index, so the array has to grow if a fourth kind is added.
        ++counts[static_cast<size_t>(kind)];
        // Categories, then scripts, then binary properties.
        if (i > 0) {
            EXPECT_GE(kind, kPropertyRows[i - 1].kind) << kPropertyRows[i].name;
        }
    }
    // The counts fix the borders used below: categories take rows 0 to 36, scripts 37 to 206 and
    // binary properties 207 to 269, 270 in all.
    EXPECT_EQ(counts[0], 37u);
    EXPECT_EQ(counts[1], 170u);
    EXPECT_EQ(counts[2], 63u);
    EXPECT_EQ(kPropertyRows[0].name, "L");
    EXPECT_EQ(kPropertyRows[7].name, "Cc");
    EXPECT_EQ(kPropertyRows[37].name, "Adlam");
    EXPECT_EQ(kPropertyRows[206].name, "Zanabazar_Square");
    EXPECT_EQ(kPropertyRows[207].name, "ASCII_Hex_Digit");
    EXPECT_EQ(kPropertyRows[269].name, "XID_Start");
    // Starts at 38 so that the first comparison is between the two first scripts. Names are
    // compared byte by byte and must be strictly ascending, which also excludes duplicates.
    for (size_t i = 38; i < 207; ++i) EXPECT_LT(kPropertyRows[i - 1].name, kPropertyRows[i].name);
}

TEST(UnicodePropertyTable, EveryListSortedDisjointAndApart) {
    for (const auto& r : kPropertyRows) expectWellFormed(unicode_data::propertyRanges(r), r.name);
    expectWellFormed(unicodeWordTable(), "word table");
    expectWellFormed(*lookupUnicodeProperty("Any"), "Any");
}

TEST(UnicodePropertyTable, LeafCategoriesPartitionTheCodeSpace) {
    std::vector<uint8_t> hits(kMaxCodePoint + 1, 0);
    for (const auto& r : kPropertyRows) {
        // Two-letter names are the leaf categories. The one-letter rows repeat their code points
        // and would push the counts above 1.
        if (r.kind != PropertyKind::GeneralCategory || r.name.size() != 2) continue;
        for (const auto& range : unicode_data::propertyRanges(r)) {
            for (uint32_t cp = range.lo; cp <= range.hi; ++cp) ++hits[cp];
        }
    }
    for (uint32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        // A count of 0 is a gap and 2 or more an overlap. The fatal form stops at the first bad
        // code point instead of printing up to 1,114,112 messages.
        ASSERT_EQ(hits[cp], 1) << "U+" << std::hex << cp;
    }
    // Each major class is the union of the leaves that start with its letter.
    for (std::string_view major : {"L", "M", "N", "P", "S", "Z", "C"}) {
        std::vector<uint8_t> leaves(kMaxCodePoint + 1, 0);
        for (const auto& r : kPropertyRows) {
            if (r.kind == PropertyKind::GeneralCategory && r.name.size() == 2 && r.name[0] == major[0]) {
                for (const auto& range : unicode_data::propertyRanges(r)) {
                    std::fill(leaves.begin() + range.lo, leaves.begin() + range.hi + 1, 1);
                }
            }
        }
        EXPECT_TRUE(leaves == membership(row(major))) << major;
    }
    EXPECT_EQ(codePointCount(row("Cs")), 2048u);
}

TEST(UnicodePropertyTable, ScriptsAreDisjointAndCoverWhatIsAssigned) {
    std::vector<uint8_t> hits(kMaxCodePoint + 1, 0);
    for (const auto& r : kPropertyRows) {
        if (r.kind != PropertyKind::Script) continue;
        for (const auto& range : unicode_data::propertyRanges(r)) {
            for (uint32_t cp = range.lo; cp <= range.hi; ++cp) ++hits[cp];
        }
    }
    // Unassigned, private-use and surrogate code points have no script (Unknown, which is not a row).
    const auto cn = membership(row("Cn"));
    const auto co = membership(row("Co"));
    const auto cs = membership(row("Cs"));
    for (uint32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
        // The exact count matters in both directions: a second script on an assigned code point
        // fails just like a missing one. Common and Inherited are rows too, so shared characters
        // and combining marks also count once.
        ASSERT_EQ(hits[cp], (cn[cp] || co[cp] || cs[cp]) ? 0 : 1) << "U+" << std::hex << cp;
    }
}

TEST(UnicodePerlClasses, DigitSpaceAndWord) {
    const Ranges digit = unicodePerlClass('d');
    EXPECT_EQ(digit.size(), 71u);
    // Equal pointers show that the class is the Nd row itself and not a second copy that could
    // drift from it. The same holds for White_Space and the word table below.
    EXPECT_EQ(digit.data(), row("Nd").data());
    EXPECT_TRUE(rangesContain(digit, 0x0660));  // ARABIC-INDIC DIGIT ZERO
    EXPECT_FALSE(rangesContain(digit, 0x00B2));  // SUPERSCRIPT TWO is No

    const Ranges space = unicodePerlClass('s');
    EXPECT_EQ(space.size(), 10u);
    EXPECT_EQ(space.data(), row("White_Space").data());
    EXPECT_TRUE(rangesContain(space, 0x3000));

    EXPECT_EQ(unicodePerlClass('w').data(), unicodeWordTable().data());
    // A letter without a class gives an empty span.
    EXPECT_TRUE(unicodePerlClass('x').empty());
}

TEST(UnicodeWordTable, IsTheUnionOfItsProperties) {
    const Ranges word = unicodeWordTable();
    ASSERT_EQ(word.size(), 796u);
    EXPECT_EQ(codePointCount(word), 144667u);
    EXPECT_EQ(word.front(), (CodePointRange{0x30, 0x39}));
    EXPECT_EQ(word.back(), (CodePointRange{0xE0100, 0xE01EF}));

    std::vector<uint8_t> expected(kMaxCodePoint + 1, 0);
    // These must be exact row names, because row() resolves no aliases.
    for (std::string_view name : {"Alphabetic", "M", "Nd", "Pc", "Join_Control"}) {
        const auto part = membership(row(name));
        // The parts may overlap, so the flags are combined with OR where a sum would count some
        // code points twice.
        for (uint32_t cp = 0; cp <= kMaxCodePoint; ++cp) expected[cp] |= part[cp];
    }
    EXPECT_TRUE(membership(word) == expected);

    // Within ASCII the Unicode test and the byte test must agree, or a pattern would change its
    // meaning on plain text when Unicode classes are switched on.
    for (uint32_t cp = 0; cp < 0x80; ++cp) EXPECT_EQ(isUnicodeWordChar(cp), isWordByte(static_cast<uint8_t>(cp)));
    // These enter through different parts: U+0300 is a mark, U+200D a join control, and U+24B6 is
    // alphabetic although its category is a symbol.
    for (uint32_t cp : {0x00AAu, 0x00B5u, 0x24B6u, 0x200Du, 0x0300u}) EXPECT_TRUE(isUnicodeWordChar(cp)) << cp;
    for (uint32_t cp : {0x00D7u, 0x00A0u, 0xD800u, 0x10FFFFu}) EXPECT_FALSE(isUnicodeWordChar(cp)) << cp;
}

TEST(LookupUnicodeProperty, NamesKeysAndAliases) {
    struct Case {
        std::string_view name;
        std::string_view row;  // empty: no list
    };
    // Case, inner spaces, underscores and hyphens make no difference. The key is checked for being
    // known but not against the kind of the value, so gc=Greek finds a script and sc=Lu a
    // category. A tab is trimmed at the ends but spoils the name inside it. An "is" prefix, the
    // script code Latn and the group LC find nothing.
    const Case cases[] = {
        {"Greek", "Greek"},
        {"sc=greek", "Greek"},
        {" Script = Greek ", "Greek"},
        {"\tGreek\t", "Greek"},
        {"gc=Greek", "Greek"},
        {"General_Category=Lu", "Lu"},
        {"sc=Lu", "Lu"},
        {"L", "L"},
        {"letter", "L"},
        {"Lowercase_Letter", "Ll"},
        {"lowercaseletter", "Ll"},
        {"lowercase letter", "Ll"},
        {"LOWERCASE-LETTER", "Ll"},
        {"White Space", "White_Space"},
        {"WSpace", "White_Space"},
        {"space", "White_Space"},
        {"digit", "Nd"},
        {"punct", "P"},
        {"cntrl", "Cc"},
        {"Combining_Mark", "M"},
        {"OldItalic", "Old_Italic"},
        {"sign writing", "SignWriting"},
        {"ids", "ID_Start"},
        {"is-greek", ""},
        {"Latn", ""},
        {"LC", ""},
        {"Cased_Letter", ""},
        {"Gre\tek", ""},
        {"blk=Greek", ""},
        {"=Greek", ""},
        {"sc=", ""},
        {"sc==Greek", ""},
        {"", ""},
        {"   ", ""},
        {"Greek\xce\xb1", ""},
    };
    for (const Case& c : cases) {
        const auto found = lookupUnicodeProperty(c.name);
        if (c.row.empty()) {
            EXPECT_FALSE(found) << '"' << c.name << '"';
        } else {
            ASSERT_TRUE(found) << '"' << c.name << '"';
            // Pointer and size together show that the lookup returned the very row, which a
            // comparison of the size alone would not.
            EXPECT_EQ(found->data(), row(c.row).data()) << '"' << c.name << '"';
            EXPECT_EQ(found->size(), row(c.row).size()) << '"' << c.name << '"';
        }
    }
}

TEST(LookupUnicodeProperty, AnyIsEveryScalarValue) {
    for (std::string_view name : {"Any", "any", " sc = ANY", "a_n-y"}) {
        const auto any = lookupUnicodeProperty(name);
        ASSERT_TRUE(any) << name;
        // The surrogates D800..DFFF are left out, which splits the code space in two and leaves
        // 1,114,112 - 2,048 = 1,112,064 code points. The fatal check guards the indexing below.
        ASSERT_EQ(any->size(), 2u);
        EXPECT_EQ((*any)[0], (CodePointRange{0, 0xD7FF}));
        EXPECT_EQ((*any)[1], (CodePointRange{0xE000, 0x10FFFF}));
    }
}

TEST(LookupUnicodeProperty, EveryAliasLeadsToARow) {
    for (auto aliases : {unicode_data::kBinaryPropertyAliases, unicode_data::kGeneralCategoryAliases}) {
        for (const auto& alias : aliases) {
            const auto found = lookupUnicodeProperty(alias.alias);
            // LC is known as an alias target but has no list, so its aliases must fail like an
            // unknown name.
            if (alias.canonical == "LC") {
                EXPECT_FALSE(found);
                continue;
            }
            ASSERT_TRUE(found) << alias.alias;
            EXPECT_EQ(found->data(), row(alias.canonical).data()) << alias.alias;
        }
    }
    EXPECT_EQ(unicode_data::kBinaryPropertyAliases.size(), 56u);
    EXPECT_EQ(unicode_data::kGeneralCategoryAliases.size(), 42u);
}

TEST(LookupUnicodeProperty, MembersFromTheDatabase) {
    struct Case {
        std::string_view property;
        uint32_t cp;
        bool member;
    };
    // Script follows the character and not its neighbourhood: U+0660 is Arabic while the nearby
    // U+0640 is Common. U+FFFE is a noncharacter and still a valid argument.
    const Case cases[] = {
        {"Lu", 'A', true},         {"Lu", 'a', false},       {"Latin", 'a', true},
        {"Greek", 0x03A9, true},   {"Common", ' ', true},    {"Inherited", 0x0300, true},
        {"Arabic", 0x0660, true},  {"Common", 0x0640, true}, {"Han", 0x4E00, true},
        {"Garay", 0x10D40, true},  {"Emoji", 0x1F600, true}, {"Extended_Pictographic", 0x1F600, true},
        {"Cn", 0x0378, true},      {"Co", 0xE000, true},     {"Noncharacter_Code_Point", 0xFFFE, true},
    };
    for (const Case& c : cases) {
        const auto ranges = lookupUnicodeProperty(c.property);
        ASSERT_TRUE(ranges) << c.property;
        EXPECT_EQ(rangesContain(*ranges, c.cp), c.member) << c.property << " U+" << std::hex << c.cp;
    }
}

}  // namespace
}  // namespace prask
