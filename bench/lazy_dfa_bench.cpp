// The line lazy DFA against `grep -E -c` on a pattern with no usable literal
// ('[a-z]+_[0-9]{2,}[a-z]'), over a large buffer of generated source-like
// text (1 GiB by default). Two runs on the same bytes:
//   - no line matches: one matchLinesLazyDfa call scans the whole buffer;
//   - about one line in 400 matches: the lines are counted one by one with
//     matchLineLazyDfa, as grep -c counts them (the counts must agree).
// grep reads the same bytes from a file in the page cache (LC_ALL=C, its
// fastest mode). The two alternate for three rounds; each one's best round
// counts. Prints both throughputs and the ratio of ours to grep's.
//
//   lazy_dfa_bench [MIB]        (NO_SKIP=1: without the start state's skip set)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "search/line_lazy_dfa.h"
#include "search/substring.h"
#include "support/nfa_sketch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPattern = "[a-z]+_[0-9]{2,}[a-z]";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Source-like lines: indentation, keywords, snake_case names (a digit after
// '_' only alone), calls, numbers, operators and comments. With `plant`, one
// line in about 400 gets a name such as "rate_200x", which matches.
std::string sourceText(uint64_t size, bool plant) {
    static constexpr std::string_view kWords[] = {
        "int",  "return", "if",   "for",   "while", "const", "auto",   "static", "void",  "size",
        "buf",  "count",  "next", "state", "node",  "value", "length", "index",  "table", "entry",
        "read", "write",  "flag", "mask",  "data",  "left",  "right",  "offset", "limit", "error"};
    static constexpr std::string_view kPunct[] = {" = ", "(", ")", ", ", "; ", " + ", " < ", "->", ".", " && ",
                                                  "[", "]", " == ", " * ", "{", "}"};
    std::mt19937_64 rng(20);
    std::string text;
    text.reserve(size + 256);
    while (text.size() < size) {
        text.append(4 * (rng() % 4), ' ');
        const uint64_t tokens = 2 + rng() % 10;
        if (rng() % 10 == 0) text += "// ";
        for (uint64_t t = 0; t < tokens; ++t) {
            switch (rng() % 6) {
                case 0:
                case 1:
                case 2: {
                    text += kWords[rng() % std::size(kWords)];
                    if (rng() % 3 == 0) {
                        text += '_';
                        text += kWords[rng() % std::size(kWords)];
                    }
                    if (rng() % 8 == 0) {
                        text += '_';
                        text += static_cast<char>('0' + rng() % 10);
                        text += ';';
                    }
                    break;
                }
                case 3: text += std::to_string(rng() % 5000); break;
                default: text += kPunct[rng() % std::size(kPunct)]; break;
            }
            if (t + 1 < tokens && rng() % 2) text += ' ';
        }
        if (plant && rng() % 400 == 0) text += " rate_" + std::to_string(10 + rng() % 990) + "x";
        text += '\n';
    }
    return text;
}

// The bytes in a temporary file, for grep.
std::string writeTemporary(const std::string& text) {
    char path[] = "/tmp/lazy_dfa_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    for (uint64_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<uint64_t>(n);
    }
    close(fd);
    return path;
}

// grep -E -c over the file: (seconds, count).
std::pair<double, uint64_t> runGrep(const std::string& path) {
    const std::string command = "LC_ALL=C grep -E -c '" + std::string(kPattern) + "' " + path;
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) std::abort();
    std::string output;
    char line[64];
    while (fgets(line, sizeof line, pipe)) output += line;
    pclose(pipe);
    return {secondsSince(start), std::strtoull(output.c_str(), nullptr, 10)};
}

uint64_t countLines(prask::LazySearch& search, std::string_view text, bool& undecided) {
    uint64_t count = 0;
    for (uint64_t p = 0; p < text.size();) {
        const prask::Position newline = prask::findByte(text, p, '\n');
        const uint64_t end = newline ? *newline : text.size();
        const prask::MatchVerdict verdict = prask::matchLineLazyDfa(search, text.substr(p, end - p));
        undecided |= !verdict.decided;
        count += verdict.matched;
        p = end + 1;
    }
    return count;
}

void report(const char* label, uint64_t bytes, double ours, double grep) {
    const double mib = static_cast<double>(bytes) / (1 << 20);
    std::printf("%-28s lazy DFA %8.1f MiB/s   grep -E -c %8.1f MiB/s   ratio %.2f\n", label, mib / ours, mib / grep,
                grep / ours);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const prask::NfaProgram nfa = prask::test::sketchNfa(kPattern);
    const prask::LazyDfaProgram program = prask::test::makeLazyDfaProgram(nfa, false, std::getenv("NO_SKIP") == nullptr);
    std::printf("pattern %s: %zu NFA states, %u byte classes, skip set of %d bytes\n", std::string(kPattern).c_str(),
                nfa.states.size(), program.classes.count, program.skip_set.set.count());

    for (bool plant : {false, true}) {
        const std::string text = sourceText(mib << 20, plant);
        const std::string path = writeTemporary(text);
        auto search = prask::createLazySearch(std::pmr::new_delete_resource(), program,
                                              prask::lazySearchBudget(nfa.states.size()), prask::kLazySearchResets);
        if (!search) return 1;
        // The machine is shared: alternate the two and keep each one's best
        // of three rounds (grep's first run also warms the page cache).
        bool undecided = false;
        uint64_t count = 0;
        uint64_t grep_count = 0;
        double ours = 1e30;
        double grep_seconds = 1e30;
        runGrep(path);
        for (int round = 0; round < 3; ++round) {
            const auto [seconds, counted] = runGrep(path);
            grep_seconds = std::min(grep_seconds, seconds);
            grep_count = counted;
            const auto start = Clock::now();
            if (plant) {
                count = countLines(*search, text, undecided);
            } else {
                const prask::MatchVerdict verdict = prask::matchLinesLazyDfa(*search, text);
                undecided = !verdict.decided;
                count = verdict.matched;
            }
            ours = std::min(ours, secondsSince(start));
        }
        unlink(path.c_str());
        std::printf("%s: %zu bytes, grep counted %lu, lazy DFA %lu%s (%u DFA states)\n",
                    plant ? "planted matches" : "no match", text.size(), grep_count, count,
                    undecided ? " (some lines undecided)" : "", search->cache.state_count);
        if (count != grep_count || undecided) std::printf("MISMATCH\n");
        report(plant ? "count matching lines" : "whole buffer, no match", text.size(), ours, grep_seconds);
    }
    return 0;
}
