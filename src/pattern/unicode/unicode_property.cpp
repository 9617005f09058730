/*
 * Resolves a property name, or one of the letters d, s and w, to sorted-out code point ranges held
 * in static tables, so the spans returned stay valid and nothing is copied. A name goes through an
 * optional key check, then "any", then the main table, then the two alias lists, and the first hit
 * wins. An alias is only a detour: its canonical name is looked up in the main table again. Names
 * are compared loosely throughout, while the letters go straight to known rows without a search.
 */
#include "pattern/unicode/unicode_property.h"

#include <array>

#include "common/bytes.h"
#include "pattern/unicode/unicode_data.h"

namespace prask {
namespace unicode_data {
namespace {

using A = PropertyAlias;

// The Unicode short names of the binary properties of the main table, and "space".
constexpr std::array kBinaryAliases{
    A{"AHex", "ASCII_Hex_Digit"},
    A{"Alpha", "Alphabetic"},
    A{"Bidi_C", "Bidi_Control"},
    A{"CI", "Case_Ignorable"},
    A{"CWCF", "Changes_When_Casefolded"},
    A{"CWCM", "Changes_When_Casemapped"},
    A{"CWL", "Changes_When_Lowercased"},
    A{"CWT", "Changes_When_Titlecased"},
    A{"CWU", "Changes_When_Uppercased"},
    A{"DI", "Default_Ignorable_Code_Point"},
    A{"Dep", "Deprecated"},
    A{"Dia", "Diacritic"},
    A{"EBase", "Emoji_Modifier_Base"},
    A{"EComp", "Emoji_Component"},
    A{"EMod", "Emoji_Modifier"},
    A{"EPres", "Emoji_Presentation"},
    A{"Ext", "Extender"},
    A{"ExtPict", "Extended_Pictographic"},
    A{"Gr_Base", "Grapheme_Base"},
    A{"Gr_Ext", "Grapheme_Extend"},
    A{"Gr_Link", "Grapheme_Link"},
    A{"Hex", "Hex_Digit"},
    A{"IDC", "ID_Continue"},
    A{"IDS", "ID_Start"},
    A{"IDSB", "IDS_Binary_Operator"},
    A{"IDST", "IDS_Trinary_Operator"},
    A{"IDSU", "IDS_Unary_Operator"},
    A{"Ideo", "Ideographic"},
    A{"Join_C", "Join_Control"},
    A{"LOE", "Logical_Order_Exception"},
    A{"Lower", "Lowercase"},
    A{"MCM", "Modifier_Combining_Mark"},
    A{"NChar", "Noncharacter_Code_Point"},
    A{"OAlpha", "Other_Alphabetic"},
    A{"ODI", "Other_Default_Ignorable_Code_Point"},
    A{"OGr_Ext", "Other_Grapheme_Extend"},
    A{"OIDC", "Other_ID_Continue"},
    A{"OIDS", "Other_ID_Start"},
    A{"OLower", "Other_Lowercase"},
    A{"OMath", "Other_Math"},
    A{"OUpper", "Other_Uppercase"},
    A{"PCM", "Prepended_Concatenation_Mark"},
    A{"Pat_Syn", "Pattern_Syntax"},
    A{"Pat_WS", "Pattern_White_Space"},
    A{"QMark", "Quotation_Mark"},
    A{"RI", "Regional_Indicator"},
    A{"SD", "Soft_Dotted"},
    A{"STerm", "Sentence_Terminal"},
    A{"Term", "Terminal_Punctuation"},
    A{"UIdeo", "Unified_Ideograph"},
    A{"Upper", "Uppercase"},
    A{"VS", "Variation_Selector"},
    A{"WSpace", "White_Space"},
    A{"XIDC", "XID_Continue"},
    A{"XIDS", "XID_Start"},
    A{"space", "White_Space"},
};

// The long names of the general categories, and the POSIX-style digit, punct and cntrl. Cased_Letter leads to
// LC, which the main table does not hold, so it finds nothing.
constexpr std::array kCategoryAliases{
    A{"Other", "C"},
    A{"Control", "Cc"},
    A{"cntrl", "Cc"},
    A{"Format", "Cf"},
    A{"Unassigned", "Cn"},
    A{"Private_Use", "Co"},
    A{"Surrogate", "Cs"},
    A{"Letter", "L"},
    A{"Cased_Letter", "LC"},
    A{"Lowercase_Letter", "Ll"},
    A{"Modifier_Letter", "Lm"},
    A{"Other_Letter", "Lo"},
    A{"Titlecase_Letter", "Lt"},
    A{"Uppercase_Letter", "Lu"},
    A{"Mark", "M"},
    A{"Combining_Mark", "M"},
    A{"Spacing_Mark", "Mc"},
    A{"Enclosing_Mark", "Me"},
    A{"Nonspacing_Mark", "Mn"},
    A{"Number", "N"},
    A{"Decimal_Number", "Nd"},
    A{"digit", "Nd"},
    A{"Letter_Number", "Nl"},
    A{"Other_Number", "No"},
    A{"Punctuation", "P"},
    A{"punct", "P"},
    A{"Connector_Punctuation", "Pc"},
    A{"Dash_Punctuation", "Pd"},
    A{"Close_Punctuation", "Pe"},
    A{"Final_Punctuation", "Pf"},
    A{"Initial_Punctuation", "Pi"},
    A{"Other_Punctuation", "Po"},
    A{"Open_Punctuation", "Ps"},
    A{"Symbol", "S"},
    A{"Currency_Symbol", "Sc"},
    A{"Modifier_Symbol", "Sk"},
    A{"Math_Symbol", "Sm"},
    A{"Other_Symbol", "So"},
    A{"Separator", "Z"},
    A{"Line_Separator", "Zl"},
    A{"Paragraph_Separator", "Zp"},
    A{"Space_Separator", "Zs"},
};

}  // namespace

// With constinit the spans are set at compile time, so code running during static initialization
// elsewhere can already read them. The arrays stay local to this file; only these views are
// exported.
constinit const std::span<const PropertyAlias> kBinaryPropertyAliases{kBinaryAliases};
constinit const std::span<const PropertyAlias> kGeneralCategoryAliases{kCategoryAliases};

}  // namespace unicode_data

namespace {

// Every scalar value: the surrogates are left out.
constexpr CodePointRange kAnyValue[] = {{0x0000, 0xD7FF}, {0xE000, kMaxCodePoint}};

constexpr bool isLooseFiller(uint8_t b) { return b == ' ' || b == '-' || b == '_'; }

// ' ', '-' and '_' are skipped on both sides, ASCII letters compare without case, and both strings must run out
// together. Tabs are not skipped.
bool looseEquals(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        while (i < a.size() && isLooseFiller(byteAt(a, i))) ++i;
        while (j < b.size() && isLooseFiller(byteAt(b, j))) ++j;
        // Filler has just been skipped on both sides, so trailing filler does not count:
        // "White_Space" equals "white space-". For "Lu" against "L" one side still holds 'u' and
        // the result is false.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (asciiLower(byteAt(a, i)) != asciiLower(byteAt(b, j))) return false;
        ++i;
        ++j;
    }
}

// A linear scan, because loose comparison does not follow the byte order of the names. The
// optional keeps "no such row" apart from a row without ranges.
std::optional<std::span<const CodePointRange>> findMainRow(std::string_view name) {
    for (const auto& row : unicode_data::kPropertyRows) {
        if (looseEquals(row.name, name)) return unicode_data::propertyRanges(row);
    }
    return std::nullopt;
}

bool isPropertyKey(std::string_view key) {
    // The long key is listed without its underscore because the comparison skips filler:
    // "General_Category" and "general category" both match "generalcategory".
    for (std::string_view known : {"gc", "generalcategory", "sc", "script"}) {
        if (looseEquals(key, known)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::span<const CodePointRange>> lookupUnicodeProperty(std::string_view name) {
    name = trimBlanks(name);
    // Must come before the name comparisons, since '=' is not filler and would make every one of
    // them fail. Only the first '=' splits: "Script = Greek" gives the key "Script" and goes on
    // with "Greek".
    if (size_t equals = name.find('='); equals != std::string_view::npos) {
        // An unknown key ends the lookup at once, so "foo=Lu" finds nothing even though "Lu" alone
        // would.
        if (!isPropertyKey(trimBlanks(name.substr(0, equals)))) return std::nullopt;
        name = trimBlanks(name.substr(equals + 1));
    }
    // Answered ahead of the tables, with the two ranges that leave out 0xD800 to 0xDFFF.
    if (looseEquals(name, "any")) return std::span<const CodePointRange>(kAnyValue);
    // Row names take precedence over aliases, so an alias that loosely equals a row name would
    // never be reached.
    if (auto ranges = findMainRow(name)) return ranges;
    // An alias leads back into the main table; one whose canonical name is missing there (LC) finds nothing,
    // and the scan goes on.
    for (auto aliases : {unicode_data::kBinaryPropertyAliases, unicode_data::kGeneralCategoryAliases}) {
        for (const auto& alias : aliases) {
            if (!looseEquals(alias.alias, name)) continue;
            // For "wspace" the alias WSpace matches and its canonical White_Space is found in the
            // main table. Aliases are followed one step only: a canonical name that is itself just
            // an alias would not resolve.
            if (auto ranges = findMainRow(alias.canonical)) return ranges;
        }
    }
    return std::nullopt;
}

// Knows the lower-case letters only. 'D', 'S' and 'W' reach the default, so a negated class has to
// be requested by its lower-case letter and complemented by the caller.
std::span<const CodePointRange> unicodePerlClass(uint8_t letter) {
    switch (letter) {
        case 'd':
            // The row index belongs to the table's current order, so the two have to change
            // together.
            return unicode_data::propertyRanges(unicode_data::kPropertyRows[unicode_data::kDecimalNumberRow]);
        case 's':
            return unicode_data::propertyRanges(unicode_data::kPropertyRows[unicode_data::kWhiteSpaceRow]);
        case 'w':
            // A union of several properties, which no single row describes, hence its own range
            // list.
            return unicode_data::kWordRanges;
        default:
            // Other letters give an empty span, which the caller cannot tell from a class without
            // members.
            return {};
    }
}

}  // namespace prask
