// The second hop's choice of names: the distinctive units among the kept
// dependent rows, and the files those rows already name.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "impact/report/dependent_ranking.h"

namespace prask {

inline constexpr size_t kMaxRippleNames = 12;
inline constexpr size_t kMaxRippleRows = 20;

struct RippleNames {
    std::vector<std::string_view> names;  // distinct, in ranking order; views of the rows' units
    std::vector<bool> dependent_files;    // by document index; sized to the highest index named
};

// Units of at least 4 bytes that are not `symbol`, no short or common
// method name and no unit without callers (`main`, `catch`), at most
// kMaxRippleNames; every row marks its document.
RippleNames rippleNames(std::span<const DependentRow> rows, std::string_view symbol);

}  // namespace prask
