// Where the time of `prask SYMBOL` goes: the streamed load, which scans each
// file as it reads it, then the analysis's phases (gathering the scan's
// findings, the shared pass after it), with the loader's worker count.
//
//   prask-bench-impact-phases SYMBOL [ROOT...]
//
// Prints one line: "load L scan S related A reads F dependencies D ripple R
// sketches K". Load, scan and related are wall milliseconds of one run; the
// workers of the shared pass ("related") take each file for the parts that
// want it, so its parts are given apart, each in processor milliseconds
// summed over the threads: reading the files again, the dependency search,
// the second hop and the twin sketches.
#include <cstdio>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "impact/analyze_symbol.h"
#include "system/io_layer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: prask-bench-impact-phases SYMBOL [ROOT...]\n");
        return 2;
    }
    const std::string_view symbol = argv[1];
    std::vector<std::string_view> roots(argv + 2, argv + argc);
    if (roots.empty()) roots.push_back(".");
    prask::IoLayer io;
    prask::AnalysisPhases phases;
    const auto analysed = prask::analyzeStreamed(io, roots, symbol, prask::loaderWorkerCount(), &phases);
    if (!analysed) {
        std::fprintf(stderr, "analysis failed: %s\n", std::string(prask::errorName(analysed.error())).c_str());
        return 2;
    }
    if (!*analysed) {
        std::fprintf(stderr, "the streamed load fell back, or a file changed meanwhile\n");
        return 2;
    }
    const double load_ms = (*analysed)->load_ms;
    std::printf("load %.0f scan %.0f related %.0f reads %.0f dependencies %.0f ripple %.0f sketches %.0f\n", load_ms,
                phases.scan_ms, phases.related_ms, phases.reads_ms, phases.dependencies_ms, phases.ripple_ms,
                phases.sketches_ms);
    return 0;
}
