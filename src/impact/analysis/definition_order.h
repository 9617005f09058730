// The order of the definition sites, the first of them the seed.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "impact/report/impact_report.h"

namespace prask {

// The site a user asks for first: authored before generated; then a
// definition outside a function's body before a local in one; then authored
// files before test-like ones; then one at file scope, in a namespace or a
// type before an import's alias; then a type, a function or anything else
// before a constructor defined outside its class, and that before a field.
// Otherwise document order. A local stays only where nothing else defines
// the name.
void orderDefinitionSites(std::vector<DefinitionSite>& sites, std::span<const std::string_view> paths);

}  // namespace prask
