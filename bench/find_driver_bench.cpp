// The find driver walking every match of a buffer line by line, as whole-word
// matching and match listing do: each call starts at the end of the last
// match. Buffers of 1, 4 and 16 MiB of generated lines (4 MiB is 100,000
// lines); the time per MiB must stay flat as the buffer grows, because each
// call begins at the line that holds its start offset rather than at the top.
//
//   find_driver_bench
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "search/find_driver.h"
#include "support/nfa_sketch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines of about 42 bytes; about one in three holds a match of the pattern.
std::string lines(uint64_t count) {
    static constexpr std::string_view kWords[] = {"alpha", "beta", "gamma", "delta", "key", "value", "node",
                                                  "index", "fooobar", "fobr", "table", "entry", "next"};
    std::mt19937_64 rng(4110);
    std::string text;
    for (uint64_t line = 0; line < count; ++line) {
        std::string row;
        while (row.size() < 36) {
            row += kWords[rng() % std::size(kWords)];
            row += ' ';
        }
        row.resize(41);
        text += row;
        text += '\n';
    }
    return text;
}

}  // namespace

int main() {
    using namespace prask;
    const NfaProgram nfa = test::sketchNfa("fo+ba?r");
    auto bounds = buildBoundsRecord(nfa.states, nfa.start, false).value();
    FindProgram program;
    program.nfa.nfa = nfa.states;
    program.nfa.start_nfa = nfa.start;
    program.bounds_dfa = bounds.get();
    program.line_strategy = true;
    EngineScratch scratch =
        createSpanEngineScratch(std::pmr::get_default_resource(),
                                {.nfa_count = nfa.states.size(), .bounds_dfa = bounds.get()})
            .value();

    for (uint64_t mib : {1, 4, 16}) {
        const std::string text = lines(mib * 25000);
        const double size_mib = static_cast<double>(text.size()) / (1 << 20);
        uint64_t matches = 0;
        const auto start = Clock::now();
        for (uint64_t at = 0;;) {
            const auto span = findEngineMatchFrom(program, scratch, text, at);
            if (!span) break;
            ++matches;
            at = span->end > span->start ? span->end : span->end + 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%6.2f MiB  %7llu lines  %7llu matches  %8.2f ms  %7.2f ms/MiB\n", size_mib,
                    static_cast<unsigned long long>(mib * 25000), static_cast<unsigned long long>(matches),
                    seconds * 1e3, seconds * 1e3 / size_mib);
    }
}
