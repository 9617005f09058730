// The second hop's choice of names: the distinctive units among the kept
// dependent rows whose files can use the seed, where each is defined, and
// the files those rows already name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "impact/report/dependent_ranking.h"

namespace prask {

inline constexpr size_t kMaxRippleNames = 12;
inline constexpr size_t kMaxRippleRows = 20;

// A unit the second hop follows: the file that defines it and who can call it.
struct RippleUnit {
    uint32_t document;
    UnitScope scope;
};

struct RippleNames {
    std::vector<std::string_view> names;        // distinct, in ranking order; views of the rows' units
    std::vector<std::vector<RippleUnit>> units;  // of each name: every kept row's unit of that name, once a file
    std::vector<bool> dependent_files;          // by document index; sized to the highest index named
};

// Units of at least 4 bytes that are not `symbol`, no short or common
// method name, no unit without callers (`main`, `catch`) and no setter
// (Ruby's `name=`), of rows whose file can reach the seed, at most
// kMaxRippleNames; every row marks its document. A row inside a string, in
// a file (of `paths`, by document) whose language names no code in strings,
// gives no name.
RippleNames rippleNames(std::span<const DependentRow> rows, std::string_view symbol,
                        std::span<const std::string_view> paths = {});

}  // namespace prask
