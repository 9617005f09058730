// Throughput of the literal searchers on a 1 GiB in-memory buffer of text-like
// bytes in which no needle occurs, beside glibc's memchr (an absent byte: the
// practical ceiling of a linear scan) and memmem on the same buffer. Prints each
// throughput and, at the end, the ratios:
//   findSubstring / memmem         (want > 1 for needles of 4 to 32 bytes)
//   findSubstring / memchr         (want >= 0.5)
//   Teddy, 8 literals / memchr     (want >= 0.25, one thread)
//
// Run: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON -DPRASK_TESTS=OFF
//      cmake --build build/bench && build/bench/bench/literal_search_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/byte_tables.h"
#include "pattern/prefilter/teddy_build.h"
#include "search/multi_literal.h"
#include "search/substring.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 30;

// "then" has only common bytes; the others have one rare byte or more.
const std::vector<std::string> kNeedles = {"size", "then", "readLine", "buffer_capacity_",
                                           "static_cast<const char*>(value);"};
const std::vector<std::string> kTeddyLiterals = {"open", "close", "read_all", "write", "seek_to", "flush", "stat",
                                                 "unlink"};

// Bytes drawn from the typical-text frequency table, so that probe bytes hit
// as often as they would in source code; then every occurrence of a needle is
// broken up, so that the searches scan the whole buffer.
const std::string& buffer() {
    static const std::string text = [] {
        // A 65,536-entry table maps a random 16-bit number to a byte with the
        // table's frequencies.
        std::vector<uint8_t> by_rank(65536);
        uint64_t total = 0;
        for (uint16_t f : prask::kByteFrequencyTable) total += f;
        uint64_t filled = 0;
        uint64_t cumulative = 0;
        for (size_t b = 0; b < 256; ++b) {
            cumulative += prask::kByteFrequencyTable[b];
            uint64_t until = cumulative * 65536 / total;
            for (; filled < until; ++filled) by_rank[filled] = static_cast<uint8_t>(b);
        }
        std::string out(kBufferSize, ' ');
        std::mt19937_64 rng(42);
        for (size_t i = 0; i < out.size(); i += 4) {
            uint64_t r = rng();
            for (size_t k = 0; k < 4; ++k) out[i + k] = static_cast<char>(by_rank[(r >> (16 * k)) & 0xFFFF]);
        }
        std::vector<std::string> absent = kNeedles;
        absent.insert(absent.end(), kTeddyLiterals.begin(), kTeddyLiterals.end());
        for (const std::string& needle : absent) {
            for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) out[at] = ' ';
        }
        for (char& c : out) {
            if (c == '\x01') c = ' ';  // the byte the memchr baseline looks for
        }
        return out;
    }();
    return text;
}

void setThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBufferSize));
}

void BM_memchr(benchmark::State& state) {
    const std::string& text = buffer();
    for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), 1, text.size()));
    setThroughput(state);
}

void BM_memmem(benchmark::State& state) {
    const std::string& text = buffer();
    const std::string& needle = kNeedles[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(memmem(text.data(), text.size(), needle.data(), needle.size()));
    setThroughput(state);
}

void BM_findSubstring(benchmark::State& state) {
    const std::string& text = buffer();
    const std::string& needle = kNeedles[state.range(0)];
    for (auto _ : state) {
        prask::Position found = prask::findSubstring(text, 0, needle);
        if (found) state.SkipWithError("needle found");
        benchmark::DoNotOptimize(found);
    }
    setThroughput(state);
}

void BM_teddy8(benchmark::State& state) {
    const std::string& text = buffer();
    std::vector<std::string_view> literals(kTeddyLiterals.begin(), kTeddyLiterals.end());
    std::optional<prask::TeddySet> teddy = prask::buildTeddy(literals);
    for (auto _ : state) {
        prask::Position found = prask::findTeddy(*teddy, text, 0);
        if (found) state.SkipWithError("literal found");
        benchmark::DoNotOptimize(found);
    }
    setThroughput(state);
}

void needleArgs(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < kNeedles.size(); ++i) b->Arg(static_cast<int64_t>(i));
    b->Iterations(4)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_memchr)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memmem)->Apply(needleArgs);
BENCHMARK(BM_findSubstring)->Apply(needleArgs);
BENCHMARK(BM_teddy8)->Iterations(4)->Unit(benchmark::kMillisecond);

// Keeps every run's throughput for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) throughput[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> throughput;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    buffer();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.throughput;
    auto gib = [](double bytes_per_second) { return bytes_per_second / (1u << 30); };
    double memchr_rate = t["BM_memchr/iterations:4"];
    std::printf("\nmemchr (absent byte): %.2f GiB/s\n", gib(memchr_rate));
    for (size_t i = 0; i < kNeedles.size(); ++i) {
        std::string suffix = "/" + std::to_string(i) + "/iterations:4";
        double ours = t["BM_findSubstring" + suffix];
        double theirs = t["BM_memmem" + suffix];
        std::printf("needle %2zu bytes: findSubstring %.2f GiB/s, memmem %.2f GiB/s, vs memmem %.2fx, vs memchr %.2f\n",
                    kNeedles[i].size(), gib(ours), gib(theirs), ours / theirs, ours / memchr_rate);
    }
    double teddy = t["BM_teddy8/iterations:4"];
    std::printf("Teddy, 8 literals of 4-8 bytes: %.2f GiB/s, vs memchr %.2f\n", gib(teddy), teddy / memchr_rate);
    benchmark::Shutdown();
    return 0;
}
