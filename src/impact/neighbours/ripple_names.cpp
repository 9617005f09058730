#include "impact/neighbours/ripple_names.h"

#include <algorithm>

#include "impact/neighbours/common_names.h"

namespace prask {

RippleNames rippleNames(std::span<const DependentRow> rows, std::string_view symbol) {
    RippleNames chosen;
    for (const DependentRow& row : rows) {
        if (row.document >= chosen.dependent_files.size()) chosen.dependent_files.resize(row.document + 1);
        chosen.dependent_files[row.document] = true;
        const std::string_view unit = row.unit;
        if (chosen.names.size() >= kMaxRippleNames || unit.size() < 4 || unit == symbol) continue;
        if (isShortName(unit) || isCommonMethodName(unit) || namesNoCallableUnit(unit)) continue;
        if (std::find(chosen.names.begin(), chosen.names.end(), unit) != chosen.names.end()) continue;
        chosen.names.push_back(unit);
    }
    return chosen;
}

}  // namespace prask
