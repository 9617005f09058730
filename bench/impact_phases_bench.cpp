// Where the time of `prask SYMBOL` goes: the corpus load, then the analysis's
// phases (per-file scan, dependencies, second hop, twin sketches), as wall
// milliseconds of one run, with the loader's worker count.
//
//   prask-bench-impact-phases SYMBOL [ROOT...]
//
// Prints one line: "load L scan S dependencies D ripple R sketches K related A"
// (ms). Dependencies, ripple and sketches run side by side inside "related".
#include <chrono>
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
    const auto start = std::chrono::steady_clock::now();
    prask::Result<prask::Corpus> corpus = prask::loadCorpus(io, roots);
    if (!corpus) {
        std::fprintf(stderr, "load failed: %s\n", std::string(prask::errorName(corpus.error())).c_str());
        return 2;
    }
    const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    prask::AnalysisPhases phases;
    const auto report =
        prask::analyzeSymbol(corpus->bodies, corpus->paths, symbol, prask::loaderWorkerCount(), &phases);
    if (!report) {
        std::fprintf(stderr, "analysis failed: %s\n", std::string(prask::errorName(report.error())).c_str());
        return 2;
    }
    std::printf("load %.0f scan %.0f dependencies %.0f ripple %.0f sketches %.0f related %.0f\n", load_ms,
                phases.scan_ms, phases.dependencies_ms, phases.ripple_ms, phases.sketches_ms, phases.related_ms);
    return 0;
}
