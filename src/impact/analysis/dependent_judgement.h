// The dependents' judgement: which rows' files can reach a definition of the
// symbol, then their ranking and cap.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/findings_gathering.h"
#include "impact/report/impact_report.h"

namespace prask {

// Marks the dependent rows whose file can reach no definition of the symbol:
// none of the authored ones (or, without those, none at all) by the rules of
// its language, a Go namesake's `other.Background()`, a bare call of another
// package's name; a local reaches only its own function's rows. Rows of one
// file whose hits read alike share one answer. Reads the definition sites in
// their order (the first is the seed), and lets the rows' uses go.
void judgeDependents(ImpactReport& report, GatheredFindings& found, AnalysisCorpus& corpus, std::string_view symbol);

// Ranks the dependent rows and keeps the first kMaxDependents;
// `dependents_found` counts them all.
void rankDependents(ImpactReport& report);

}  // namespace prask
