// The generated Unicode 16.0 tables: property_data.cpp, char_name_data.cpp and case_fold_data.cpp, written by
// tools/gen-unicode-tables.mjs. Callers use the lookups (unicode_property.h, char_name.h, case_folding.h,
// unicode_word_table.h); the tests read these directly to check the data itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/case_folding.h"

namespace prask::unicode_data {

enum class PropertyKind : uint8_t { GeneralCategory, Script, BinaryProperty };

// One row of the property table: its ranges are kPropertyRanges[first, first + count).
struct PropertyRowData {
    std::string_view name;
    PropertyKind kind;
    uint32_t first;
    uint32_t count;
};

// The rows in search order: 37 general categories, the scripts in byte order of their long names, the binary
// properties.
extern const std::span<const PropertyRowData> kPropertyRows;
extern const std::span<const CodePointRange> kPropertyRanges;
extern const size_t kDecimalNumberRow;  // the row of Nd, which is '\d'
extern const size_t kWhiteSpaceRow;     // the row of White_Space, which is '\s'
// '\w': Alphabetic, the general category M, Nd, Pc and Join_Control.
extern const std::span<const CodePointRange> kWordRanges;

// An alternative name of a property, searched after the main table (hand-written in unicode_property.cpp, not
// generated: these are the names the lookup accepts, not database content).
struct PropertyAlias {
    std::string_view alias;
    std::string_view canonical;
};
extern const std::span<const PropertyAlias> kBinaryPropertyAliases;
extern const std::span<const PropertyAlias> kGeneralCategoryAliases;

// Character names: every name and formal alias, upper case, in byte order, cut into groups of
// kNameGroupSize. In kNameBlob a group starts with its first name whole, as (length + 32) and the bytes; each
// further name is (length of the prefix shared with the previous name + 32), (length of the rest + 32), the rest.
inline constexpr size_t kNameGroupSize = 32;
extern const std::string_view kNameBlob;
extern const std::span<const uint32_t> kNameGroupOffsets;  // where each group starts in kNameBlob
extern const std::span<const uint32_t> kNameCodePoints;    // the code point of each name, in name order

// Code points named by a prefix and their hexadecimal number.
struct AlgorithmicNameRow {
    std::string_view prefix;
    uint32_t first;
    uint32_t last;
};
extern const std::span<const AlgorithmicNameRow> kAlgorithmicNames;

extern const std::span<const SimpleCaseFoldEntry> kSimpleCaseFolds;

// The row's ranges.
inline std::span<const CodePointRange> propertyRanges(const PropertyRowData& row) {
    return kPropertyRanges.subspan(row.first, row.count);
}

}  // namespace prask::unicode_data
