// The ranking of dependent rows before their cap: authored uses, authored
// mentions in strings, generated uses, generated mentions in strings; rows of
// one class keep the order in which they were collected.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// One use of the seed inside a unit, or one mention of it in a string.
struct DependentRow {
    std::string_view unit;  // name of the enclosing unit, possibly empty
    uint32_t document;
    uint32_t line;  // 1-based
    uint8_t def;    // the hit's own line rates as a definition of the symbol
    uint8_t str;    // the hit lies inside a string (bit 0)
    uint8_t gen;    // the file is generated (bit 0)
};

// Whether row a ranks before row b: its class (str bit + 2 x gen bit) is lower.
bool compareDependentRows(const DependentRow& a, const DependentRow& b);

// A stable sort by class; nothing else about a row counts. Cannot fail: a
// buffer the heap cannot give is done without.
void sortDependentRows(std::span<DependentRow> rows);

}  // namespace prask
