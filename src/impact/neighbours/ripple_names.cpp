#include "impact/neighbours/ripple_names.h"

#include <algorithm>

#include "impact/languages/language_profile.h"
#include "impact/neighbours/common_names.h"

namespace prask {

RippleNames rippleNames(std::span<const DependentRow> rows, std::string_view symbol,
                        std::span<const std::string_view> paths) {
    RippleNames chosen;
    for (const DependentRow& row : rows) {
        if (row.document >= chosen.dependent_files.size()) chosen.dependent_files.resize(row.document + 1);
        chosen.dependent_files[row.document] = true;
        const std::string_view unit = row.unit;
        // A namesake's unit, in a file that cannot use the seed or that uses a local of its own, calls
        // something else.
        if ((row.unreachable & 1) != 0 || row.local_namesake != 0 || unit.size() < 4 || unit == symbol || unit.ends_with('=')) continue;
        // A mention in a string, where strings name no code: its unit uses nothing of the seed's.
        if ((row.str & 1) != 0 && row.document < paths.size() && profileOf(paths[row.document]).strings_name_no_code) {
            continue;
        }
        const auto held = std::ranges::find(chosen.names, unit);
        if (held != chosen.names.end()) {
            std::vector<RippleUnit>& units = chosen.units[static_cast<size_t>(held - chosen.names.begin())];
            if (std::ranges::none_of(units, [&row](const RippleUnit& u) { return u.document == row.document; })) {
                units.push_back({row.document, row.scope});
            }
            continue;
        }
        if (chosen.names.size() >= kMaxRippleNames) continue;
        if (isShortName(unit) || isCommonMethodName(unit) || namesNoCallableUnit(unit)) continue;
        chosen.names.push_back(unit);
        chosen.units.push_back({{row.document, row.scope}});
    }
    return chosen;
}

}  // namespace prask
