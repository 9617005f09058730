// The impact radius of one symbol over a loaded corpus: where it is defined,
// who uses it, which files are kin to its file, where comments mention it.
// Reads only the bodies and paths it is given; opens no file. Each step of
// the analysis is a room of its own under analysis/.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "common/error.h"
#include "corpus/streamed_corpus.h"
#include "impact/analysis/analysis_phases.h"
#include "impact/analysis/report_frame.h"
#include "impact/analysis/report_limits.h"
#include "impact/report/impact_report.h"

namespace prask {

// `bodies[i]` is the text of `paths[i]`; `symbol` is non-empty and matched
// byte for byte. The only error is OutOfMemory. Up to `workers` threads (the
// caller's included) share the per-file work; the report is the same for
// every count. `phases`, when given, receives the phases' times.
Result<ImpactReport> analyzeSymbol(std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                   std::string_view symbol, size_t workers = 1, AnalysisPhases* phases = nullptr);

// The analysis of a corpus streamed from `roots` (streamCorpus): it scans each
// file while the load reads it, keeps only small bodies, and reads the others
// again for the seed, twins, the second hop and dependencies. The
// same report as analyzeSymbol over loadCorpus's corpus; none when the caller
// must take that road: the streamed load fell back, or a file changed
// between its reads.
struct StreamedAnalysis {
    StreamedCorpus corpus;  // the report's rows name its documents
    ImpactReport report;
    double load_ms = 0;  // of the load and the scan it carried
};
Result<std::optional<StreamedAnalysis>> analyzeStreamed(IoLayer& io, std::span<const std::string_view> roots,
                                                        std::string_view symbol, size_t workers,
                                                        AnalysisPhases* phases = nullptr);

}  // namespace prask
