// The ranking of dependent rows before their cap: rows whose file can reach a
// definition of the symbol before those whose file cannot; then authored
// uses, authored mentions in strings, generated uses, generated mentions in
// strings; rows of one rank keep the order in which they were collected.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// Who can call a unit, as its definition says: the type it is a member of,
// and whether its file or its class keeps it.
struct UnitScope {
    std::string_view owner;      // the class, struct or type whose member the unit is; empty when unnamed
    uint8_t member = 0;          // a method or a field, no free function
    uint8_t file_local = 0;      // C's `static` at file scope: its file's and its includers'
    uint8_t private_member = 0;  // `private`, `#name`: its file's alone
    // No member, but inside a block no owner heads (an object literal's
    // method, a function inside another): some value may hold it.
    uint8_t in_block = 0;
    // At a module's top level and exported nowhere: no other file names it.
    uint8_t module_own = 0;
    // Declared in a function's body for that function alone (`const check =
    // () => {`), never passed on: its file's alone.
    uint8_t function_local = 0;
    // No member, but assigned to a member of a value's member (`inst._zod.check
    // = (payload) => {`): that member (`_zod`), what a caller's chain must end in.
    std::string_view holder;
};

// One use of the seed inside a unit, or one mention of it in a string.
struct DependentRow {
    std::string_view unit;  // name of the enclosing unit, possibly empty
    uint32_t document;
    uint32_t line;  // 1-based
    uint8_t def;    // the hit's own line rates as a definition of the symbol
    uint8_t str;    // the hit lies inside a string (bit 0)
    uint8_t gen;    // the file is generated (bit 0)
    uint8_t unreachable = 0;  // the file can reach no definition of the symbol (bit 0)
    uint8_t local_namesake = 0;  // its unit declares a local of the name, another symbol than the first seed
    UnitScope scope{};        // of the unit
};

// Whether row a ranks before row b: it is reachable and b is not, or of the
// same reach its class (str bit + 2 x gen bit) is lower.
bool compareDependentRows(const DependentRow& a, const DependentRow& b);

// A stable sort by reach, then class; nothing else about a row counts.
// Cannot fail: a buffer the heap cannot give is done without.
void sortDependentRows(std::span<DependentRow> rows);

}  // namespace prask
