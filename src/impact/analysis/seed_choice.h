// The choice of the seed's body, the text the dependency search reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "impact/analysis/analysis_corpus.h"
#include "impact/report/impact_report.h"

namespace prask {

struct SeedBody {
    uint32_t document;  // the chosen definition's
    std::string text;   // its unit's: a copy, as the body it comes from may be read again into the same buffer
};

// For a function, the unit text of the definition inside a unit whose
// statement rates highest, the first of equals, reading the sites in their
// order; none for other kinds and when no site lies in a unit.
std::optional<SeedBody> chooseSeedBody(const ImpactReport& report, AnalysisCorpus& corpus, std::string_view symbol);

}  // namespace prask
