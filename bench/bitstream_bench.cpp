// Throughput of the bitstream runner over 1 GiB of source text (this
// repository's own sources, repeated to fill a 64 MiB buffer that is scanned
// 16 times) for a hand-built program equal to the byte-mode pattern
// '[a-z]{20}x', which the text does not match, so every byte is scanned.
// Beside it glibc's memchr for an absent byte: the ceiling of a linear scan.
//
// Run: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON -DPRASK_TESTS=OFF
//      ninja -C build/bench prask-bench-bitstream && build/bench/bench/prask-bench-bitstream [SOURCE_DIR]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bitstream/bitstream_runner.h"
#include "pattern/bitstream_program.h"

namespace {

constexpr size_t kBufferSize = size_t{64} << 20;
constexpr int kPasses = 16;  // 1 GiB in all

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

// '[a-z]{20}x' as the pattern compiler would build it in byte mode.
prask::BitstreamProgram lowerTwentyThenX() {
    using namespace prask;
    BitstreamProgram program{};
    program.nodes[0].kind = ClassNodeKind::OneRange;
    program.nodes[0].ranges[0] = {'a', 'z'};
    program.nodes[1].kind = ClassNodeKind::OneByte;
    program.nodes[1].ranges[0] = {'x', 'x'};
    program.node_count = 2;
    program.ops[0] = {StreamOpcode::Repeat, 0, 20, 0};
    program.ops[1] = {StreamOpcode::Repeat, 1, 1, 20};
    program.op_count = 2;
    program.patterns[0] = {0, 2};
    program.pattern_count = 1;
    program.carry_slots_used = 21;
    return program;
}

// GiB/s of kPasses calls; any call that answers true is counted in `hits`.
double throughput(const std::string& text, const std::function<bool(const std::string&)>& scan, int& hits) {
    hits = 0;
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) hits += scan(text);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return static_cast<double>(text.size()) * kPasses / seconds.count() / double(1 << 30);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path root = argc > 1 ? argv[1] : PRASK_BENCH_SOURCE_DIR;
    const std::string text = sourceText(root);
    if (text.empty()) {
        std::fprintf(stderr, "no .cpp or .h files under %s\n", root.c_str());
        return 1;
    }
    const prask::BitstreamProgram program = lowerTwentyThenX();
    struct Row {
        const char* name;
        std::function<bool(const std::string&)> scan;
    };
    const Row rows[] = {
        {"bitstream '[a-z]{20}x'",
         [&](const std::string& t) { return prask::runBitstreamProgram(program, t.data(), t.size()); }},
        // The lazy DFA and dense DFA on the same pattern belong here once they exist.
        {"memchr (absent byte)", [](const std::string& t) { return std::memchr(t.data(), 0x01, t.size()) != nullptr; }},
    };
    std::printf("%zu MiB of source text x %d passes\n", text.size() >> 20, kPasses);
    for (const Row& row : rows) {
        int hits = 0;
        double rate = throughput(text, row.scan, hits);
        std::printf("%-26s %6.2f GiB/s%s\n", row.name, rate, hits ? "  (matched: the figure is not a full scan)" : "");
    }
    return 0;
}
