// The second hop: source files that call one of the distinctive units that
// use the seed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/dependent_ranking.h"
#include "impact/impact_report.h"
#include "impact/pattern_screen.h"

namespace prask {

struct RippleResult {
    std::vector<RippleRow> rows;  // at most 20, in document order
    uint64_t found = 0;           // every calling file
};

// Searches every source file of `extension` (any when empty) that no kept
// dependent row names for a call "name (" of the names rippleNames picks.
Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen);

}  // namespace prask
