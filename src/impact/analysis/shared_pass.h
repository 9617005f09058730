// The related sections, found in one pass shared by the workers: the
// dependencies of a function's body, twins of the seed's file and the second
// hop. Each reads only the sorted and capped rows, not one another.
#pragma once

#include <optional>
#include <string_view>

#include "common/error.h"
#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/analysis_phases.h"
#include "impact/analysis/imports_by_document.h"
#include "impact/analysis/seed_choice.h"
#include "impact/reach/passing_files.h"
#include "impact/report/impact_report.h"
#include "system/lazy_pass_pool.h"

namespace prask {

// Fills the report's dependencies (from `seed`, when there is one), twins
// and ripple rows with their found counts; `passing` lists the files that
// pass names on. `phases`, when given, receives
// the pass's parts; its dependencies' time is added to what it holds.
Error findRelated(ImpactReport& report, AnalysisCorpus& corpus, const ImportsByDocument& imports,
                  const PassingFiles& passing, const std::optional<SeedBody>& seed, std::string_view symbol,
                  LazyPassPool& workers, AnalysisPhases* phases);

}  // namespace prask
