// The report's first and last steps: its notes, the cut of the definition
// sites and the count of what every cap left out.
#pragma once

#include <cstddef>
#include <string_view>

#include "corpus/skip_list.h"
#include "impact/report/impact_report.h"

namespace prask {

// A report of `symbol` before any row; the short-name note comes first when
// the symbol is short or a common name.
ImpactReport openReport(std::string_view symbol);

// Once every section is found: the definition sites cut to the first ones
// (the kind and the choice of the seed's body saw them all), `omitted`
// summed over every section, the no-definition note, the symbol copied into
// the report's arena and the count of `files`.
void closeReport(ImpactReport& report, std::string_view symbol, size_t files);

// A definition may lie in a folder the walk passed by for its built-in name
// (a package's `dist/`): without a definition site, a last note names the
// folders, "not read: dist/, build/ — 3 folders that a built-in rule skips".
void noteBuiltinSkips(ImpactReport& report, const BuiltinSkips& skips);

}  // namespace prask
