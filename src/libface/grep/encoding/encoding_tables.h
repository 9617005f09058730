// The WHATWG Encoding Standard's indexes behind the legacy decoders, generated
// into encoding_data.cpp by tools/gen-encoding-tables.mjs. An entry is the
// code point of a pointer, 0 where the index has none. Every table is aligned
// for its element type.
#pragma once

#include <array>
#include <cstdint>

namespace prask::grep {

// Ids 6 to 32 in order; entry b - 0x80 is the code point of byte b.
inline constexpr int kSingleByteTableCount = 27;
using SingleByteTable = std::array<uint16_t, 128>;
using SingleByteTables = std::array<SingleByteTable, kSingleByteTableCount>;
extern const SingleByteTables kSingleByteTables;

extern const std::array<uint16_t, 23940> kIndexGb18030;
extern const std::array<uint32_t, 19782> kIndexBig5;  // a few code points lie above U+FFFF
extern const std::array<uint16_t, 11280> kIndexJis0208;
extern const std::array<uint16_t, 8836> kIndexJis0212;
extern const std::array<uint16_t, 23940> kIndexEucKr;

// index-gb18030-ranges: the first pointer of a run and its first code point;
// sorted by pointer, the first at 0.
struct Gb18030Range {
    uint32_t pointer;
    uint32_t code_point;
};
extern const std::array<Gb18030Range, 207> kIndexGb18030Ranges;

}  // namespace prask::grep
