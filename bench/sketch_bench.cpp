// Twin sketching on one thread over a loaded tree: sketchPhrases file after
// file, in thread CPU time per byte, for all files and by file size, since
// small and large files cost differently per byte. With --seed, each file's
// distance to that file's sketch as the twin search asks it (distanceWithin,
// which gives up on files that cannot come near), and how many are near.
//
//   prask-bench-sketch [--rounds N] [--seed FILE] ROOT...
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "impact/analyze_symbol.h"
#include "impact/neighbours/twin_sketch.h"
#include "system/io_layer.h"

namespace {

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct SizeClass {
    const char* name;
    uint64_t below;  // bytes
};

constexpr std::array<SizeClass, 5> kClasses{{{"< 4 KiB", 4 << 10},
                                             {"4-64 KiB", 64 << 10},
                                             {"64-256 KiB", 256 << 10},
                                             {"256 KiB-1 MiB", 1 << 20},
                                             {">= 1 MiB", UINT64_MAX}}};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    const char* seed_path = nullptr;
    std::vector<std::string_view> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && i + 1 < argc) {
            seed_path = argv[++i];
        } else {
            roots.push_back(arg);
        }
    }
    if (roots.empty()) roots.push_back(".");
    // The heap keeps freed tables for the next file, as the analysis's
    // workers keep theirs, so that fresh pages do not blur the figures.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    prask::IoLayer io;
    prask::Result<prask::Corpus> corpus = prask::loadCorpus(io, roots);
    if (!corpus) {
        std::fprintf(stderr, "load failed: %s\n", std::string(prask::errorName(corpus.error())).c_str());
        return 2;
    }
    std::optional<prask::SeedSketch> seed;
    prask::PhraseEnds ends;
    if (seed_path != nullptr) {
        std::ifstream file(seed_path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        prask::Result<prask::SeedSketch> sketched = prask::sketchSeed(text);
        if (!file || !sketched) {
            std::fprintf(stderr, "cannot sketch %s\n", seed_path);
            return 2;
        }
        seed = std::move(*sketched);
        std::printf("seed %s, %zu bytes; the checksum counts near files\n", seed_path, text.size());
    }
    std::printf("%zu files, %.1f MiB; best of %d rounds\n", corpus->size(),
                static_cast<double>(corpus->body_bytes) / (1 << 20), rounds);
    std::printf("%-14s %8s %10s %9s %8s\n", "size", "files", "MiB", "ms", "ns/byte");
    uint64_t all_files = 0, all_bytes = 0;
    double all_ms = 0;
    uint64_t checksum = 0;
    for (size_t c = 0; c < kClasses.size(); ++c) {
        const uint64_t least = c == 0 ? 0 : kClasses[c - 1].below;
        std::vector<std::string_view> bodies;
        uint64_t bytes = 0;
        for (std::string_view body : corpus->bodies) {
            if (body.size() < least || body.size() >= kClasses[c].below) continue;
            bodies.push_back(body);
            bytes += body.size();
        }
        double best = 1e300;
        for (int round = 0; round < rounds; ++round) {
            const double start = threadMilliseconds();
            for (std::string_view body : bodies) {
                if (seed) {
                    prask::Result<std::optional<double>> near =
                        prask::distanceWithin(*seed, body, prask::kTwinThreshold, ends);
                    checksum += near && *near;
                    continue;
                }
                prask::Result<prask::PhraseSketch> sketch = prask::sketchPhrases(body);
                if (sketch) checksum += sketch->hashes[0];
            }
            best = std::min(best, threadMilliseconds() - start);
        }
        std::printf("%-14s %8zu %10.1f %9.0f %8.2f\n", kClasses[c].name, bodies.size(),
                    static_cast<double>(bytes) / (1 << 20), best, bytes == 0 ? 0.0 : best * 1e6 / bytes);
        all_files += bodies.size();
        all_bytes += bytes;
        all_ms += best;
    }
    std::printf("%-14s %8llu %10.1f %9.0f %8.2f   (checksum %llx)\n", "all", static_cast<unsigned long long>(all_files),
                static_cast<double>(all_bytes) / (1 << 20), all_ms, all_ms * 1e6 / all_bytes,
                static_cast<unsigned long long>(checksum));
    return 0;
}
