// The impact radius of one symbol over a loaded corpus: where it is defined,
// who uses it, which files are kin to its file, where comments mention it.
// Reads only the bodies and paths it is given; opens no file.
#pragma once

#include <span>
#include <string_view>

#include "common/error.h"
#include "corpus/streamed_corpus.h"
#include "impact/report/impact_report.h"

namespace prask {

inline constexpr size_t kMaxDefinitionSites = 40;
inline constexpr size_t kMaxDependents = 40;
inline constexpr size_t kMaxComments = 20;
inline constexpr size_t kMaxTwins = 5;
inline constexpr double kTwinThreshold = 0.55;

// Wall times of the analysis's phases, for benchmarks. Dependencies, the
// second hop and the sketches run side by side: each counts from the start of
// their shared pass to the moment its last part ended.
// Wall milliseconds of the scan and of the shared pass after it; the pass's
// parts, which its workers take file by file, each apart in processor
// milliseconds summed over the threads.
struct AnalysisPhases {
    double scan_ms = 0;          // every file's hits (streamed: only their gathering), in document order
    double related_ms = 0;       // the whole shared pass and its gathering
    double reads_ms = 0;         // the files read again for the pass, and the pass's own steps
    double dependencies_ms = 0;  // with its planning and gathering on the calling thread
    double ripple_ms = 0;
    double sketches_ms = 0;  // the seed's sketch and every candidate's
};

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

// A definition may lie in a folder the walk passed by for its built-in name
// (a package's `dist/`): without a definition site, a last note names the
// folders, "not read: dist/, build/ — 3 folders that a built-in rule skips".
void noteBuiltinSkips(ImpactReport& report, const BuiltinSkips& skips);

}  // namespace prask
