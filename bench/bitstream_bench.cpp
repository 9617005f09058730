// Throughput of the bitstream runner over 1 GiB of source text (this
// repository's own sources, repeated to fill a 64 MiB buffer that is scanned
// 16 times) for the program the pattern compiler builds for the byte-mode
// pattern '[a-z]{20}x', which the text does not match, so every byte is
// scanned. Beside it, on the same pattern and bytes: the line lazy DFA and the
// dense DFA of the same engine, called directly; `grep -E -c` over the same
// 1 GiB written to a temporary file (LC_ALL=C, from the page cache); and
// glibc's memchr for an absent byte, the ceiling of a linear scan. Ratios are
// the bitstream runner's speed over each other's.
//
// Run: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON -DPRASK_TESTS=OFF
//      ninja -C build-bench prask-bench-bitstream && build-bench/bench/prask-bench-bitstream [SOURCE_DIR]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <string>
#include <vector>

#include "bitstream/bitstream_runner.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/pattern_engine.h"
#include "search/dense_dfa_scan.h"
#include "search/line_lazy_dfa.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPattern = "[a-z]{20}x";
constexpr size_t kBufferSize = size_t{64} << 20;
constexpr int kPasses = 16;  // 1 GiB in all

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string sourceText(const std::filesystem::path& root) {
    std::string text;
    for (int round = 0; text.size() < kBufferSize; ++round) {
        size_t before = text.size();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (text.size() == before) return {};
    }
    text.resize(kBufferSize);
    return text;
}

// The buffer kPasses times over in a temporary file, for grep.
std::string writeTemporary(const std::string& text) {
    char path[] = "/tmp/bitstream_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    close(fd);
    return path;
}

// grep -E -c over the file: GiB/s, and the count of matching lines in `hits`.
double grepThroughput(const std::string& path, int& hits) {
    const std::string command = "LC_ALL=C grep -E -c '" + std::string(kPattern) + "' " + path;
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) std::abort();
    std::string output;
    char line[64];
    while (fgets(line, sizeof line, pipe)) output += line;
    pclose(pipe);
    const double seconds = secondsSince(start);
    hits = std::atoi(output.c_str());
    return static_cast<double>(kBufferSize) * kPasses / seconds / double(1 << 30);
}

// GiB/s of kPasses calls; any call that answers true is counted in `hits`.
double throughput(const std::string& text, const std::function<bool(const std::string&)>& scan, int& hits) {
    hits = 0;
    const auto start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass) hits += scan(text);
    return static_cast<double>(text.size()) * kPasses / secondsSince(start) / double(1 << 30);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path root = argc > 1 ? argv[1] : PRASK_BENCH_SOURCE_DIR;
    const std::string text = sourceText(root);
    if (text.empty()) {
        std::fprintf(stderr, "no .cpp or .h files under %s\n", root.c_str());
        return 1;
    }
    auto built = prask::buildEngine(kPattern, {});
    if (!built) return 1;
    const prask::PatternEngine& engine = **built;
    if (!engine.bitstream_program || !engine.dense_dfa) {
        std::fprintf(stderr, "%s: the engine lacks the bitstream program or the dense DFA\n", kPattern);
        return 1;
    }
    // An engine keeps one automaton, here the dense DFA; the lazy DFA's program
    // over the same NFA is made the way the engine build makes it for patterns
    // without word looks or line anchors.
    prask::LazyDfaProgram lazy;
    lazy.nfa = engine.nfa.states;
    lazy.start_nfa = engine.nfa.start;
    lazy.classes = prask::buildByteClasses(engine.nfa.states, false);
    auto search = prask::createLazySearch(std::pmr::new_delete_resource(), lazy,
                                          prask::lazySearchBudget(lazy.nfa.size()), prask::kLazySearchResets);
    if (!search) return 1;

    struct Row {
        const char* name;
        std::function<bool(const std::string&)> scan;
    };
    const Row rows[] = {
        {"bitstream runner",
         [&](const std::string& t) {
             return prask::runBitstreamProgram(*engine.bitstream_program, t.data(), t.size());
         }},
        {"lazy DFA (line)",
         [&](const std::string& t) {
             const prask::MatchVerdict verdict = prask::matchLinesLazyDfa(*search, t);
             if (!verdict.decided) std::fprintf(stderr, "lazy DFA: undecided\n");
             return verdict.matched != 0;
         }},
        {"dense DFA (four lanes)", [&](const std::string& t) { return prask::scanLinesDenseDfa(*engine.dense_dfa, t); }},
        {"memchr (absent byte)", [](const std::string& t) { return std::memchr(t.data(), 0x01, t.size()) != nullptr; }},
    };
    std::printf("pattern '%s' (byte mode), %zu MiB of source text x %d passes; chosen strategy %d, %u dense DFA states\n",
                kPattern, text.size() >> 20, kPasses, static_cast<int>(engine.strategy.chosen),
                engine.dense_dfa->state_count);
    std::vector<std::pair<const char*, double>> rates;
    for (const Row& row : rows) {
        int hits = 0;
        const double rate = throughput(text, row.scan, hits);
        rates.emplace_back(row.name, rate);
        std::printf("%-24s %7.2f GiB/s%s\n", row.name, rate, hits ? "  (matched: the figure is not a full scan)" : "");
    }
    const std::string path = writeTemporary(text);
    int grep_hits = 0;
    const double grep_rate = grepThroughput(path, grep_hits);
    unlink(path.c_str());
    rates.emplace_back("grep -E -c", grep_rate);
    std::printf("%-24s %7.2f GiB/s  (%d matching lines)\n", "grep -E -c", grep_rate, grep_hits);

    const double ours = rates.front().second;
    for (size_t i = 1; i < rates.size(); ++i) {
        std::printf("bitstream / %-22s %6.2fx\n", rates[i].first, ours / rates[i].second);
    }
    return 0;
}
