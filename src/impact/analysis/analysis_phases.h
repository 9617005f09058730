// Wall times of the analysis's phases, for benchmarks.
#pragma once

namespace prask {

// Dependencies, the second hop and the sketches run side by side: each counts
// from the start of their shared pass to the moment its last part ended.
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

}  // namespace prask
