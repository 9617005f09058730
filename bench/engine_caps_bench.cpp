// Build time and peak memory of the matcher build (buildMatcher, own engine)
// on patterns that run into the compile side's caps:
//   '[a-q][^u-z]{13}x' (byte mode and Unicode mode), '\p{L}{1000}', an
//   alternation of about 100 Unicode properties, '\p{Greek}{1000}',
// beside the trivial pattern 'a' for the floor and two patterns that get a
// dense DFA, to show table sizes where they are made. Each pattern is built in a
// child process of its own (this program run again with --one INDEX), whose
// peak resident size comes from wait4; the child reports the build time (best
// of ROUNDS builds), the route the engine build chose (as `prask-probe pattern
// engine` prints it), and the sizes of the dense DFA's tables (T1, T2, T3;
// cap 4 MiB) and of its byte-indexed tables (cap 160 KiB) where they were
// made, with whether each is within its cap.
//
//   prask-bench-engine-caps [--rounds N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/matcher_builder.h"
#include "support/engine_dump.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDenseCap = 4u << 20;
constexpr uint64_t kByteTableCap = 160u << 10;

// Scripts and general categories, joined into one alternation.
constexpr std::string_view kProperties[] = {
    "Latin",      "Greek",     "Cyrillic",  "Armenian",   "Hebrew",    "Arabic",    "Syriac",     "Thaana",
    "Devanagari", "Bengali",   "Gurmukhi",  "Gujarati",   "Oriya",     "Tamil",     "Telugu",     "Kannada",
    "Malayalam",  "Sinhala",   "Thai",      "Lao",        "Tibetan",   "Myanmar",   "Georgian",   "Hangul",
    "Ethiopic",   "Cherokee",  "Ogham",     "Runic",      "Khmer",     "Mongolian", "Hiragana",   "Katakana",
    "Bopomofo",   "Han",       "Yi",        "Gothic",     "Deseret",   "Tagalog",   "Hanunoo",    "Buhid",
    "Tagbanwa",   "Limbu",     "Tai_Le",    "Linear_B",   "Ugaritic",  "Shavian",   "Osmanya",    "Cypriot",
    "Braille",    "Buginese",  "Coptic",    "Glagolitic", "Tifinagh",  "Syloti_Nagri", "Old_Persian", "Kharoshthi",
    "Balinese",   "Cuneiform", "Phoenician", "Phags_Pa",  "Nko",       "Sundanese", "Lepcha",     "Ol_Chiki",
    "Vai",        "Saurashtra", "Kayah_Li", "Rejang",     "Lycian",    "Carian",    "Lydian",     "Cham",
    "Lu",         "Ll",        "Lt",        "Lm",         "Lo",        "Mn",        "Mc",         "Me",
    "Nd",         "Nl",        "No",        "Pc",         "Pd",        "Ps",        "Pe",         "Pi",
    "Pf",         "Po",        "Sm",        "Sc",         "Sk",        "So",        "Zs",         "Zl",
    "Zp",         "Cc",        "Cf",        "Co"};

struct CapPattern {
    std::string label;
    std::string text;
    bool unicode = false;
};

std::vector<CapPattern> capPatterns() {
    std::string alternation;
    for (std::string_view name : kProperties) {
        if (!alternation.empty()) alternation += '|';
        alternation += "\\p{" + std::string(name) + "}";
    }
    return {
        {"'a' (floor)", "a", false},
        {"'[a-q][^u-z]{13}x' bytes", "[a-q][^u-z]{13}x", false},
        {"'[a-q][^u-z]{13}x' Unicode", "[a-q][^u-z]{13}x", true},
        {"'\\p{L}{1000}'", "\\p{L}{1000}", true},
        {std::to_string(std::size(kProperties)) + " properties, alternation", alternation, true},
        {"'\\p{Greek}{1000}'", "\\p{Greek}{1000}", true},
        {"'[a-z]{3}[^a-z]{12}[0-9]' (dense)", "[a-z]{3}[^a-z]{12}[0-9]", false},
        {"'\\p{L}+[0-9]{5} \\p{L}' (dense)", "\\p{L}+[0-9]{5} \\p{L}", true},
    };
}

std::string routeLine(const prask::PatternEngine& engine) {
    const std::string dump = prask::dumpPatternEngine(engine);
    const size_t at = dump.find("\nroute ");
    if (at == std::string::npos) return "-";
    return dump.substr(at + 7, dump.find('\n', at + 1) - at - 7);
}

std::string sizeText(uint64_t bytes, uint64_t cap) {
    char text[96];
    std::snprintf(text, sizeof text, "%llu bytes (%s %llu)", static_cast<unsigned long long>(bytes),
                  bytes <= cap ? "within" : "ABOVE", static_cast<unsigned long long>(cap));
    return text;
}

// In the child: build the pattern `rounds` times, print one line of facts.
int buildOne(const CapPattern& pattern, int rounds) {
    prask::MatcherOptions options;
    options.pattern = pattern.text;
    options.unicode = pattern.unicode;
    double best_ms = 1e30;
    prask::Result<prask::CompiledMatcher> matcher;
    for (int round = 0; round < rounds; ++round) {
        if (matcher) prask::freeMatcher(*matcher);
        const auto start = Clock::now();
        matcher = prask::buildMatcher(options);
        best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!matcher) {
            std::printf("%.1f ms; %s\n", best_ms, std::string(prask::errorName(matcher.error())).c_str());
            return 0;
        }
    }
    const prask::PatternEngine& engine = *matcher->engine;
    std::string dense = "dense DFA: none";
    std::string byte_tables = "byte tables: none";
    if (engine.dense_dfa) {
        const prask::DenseDfa& dfa = *engine.dense_dfa;
        const uint64_t entries = dfa.T1.size() + dfa.T2.size() + dfa.T3.size();
        dense = "dense DFA: " + std::to_string(dfa.state_count) + " states x " + std::to_string(dfa.count) +
                " classes, " + sizeText(entries * sizeof(uint32_t), kDenseCap);
        if (dfa.byte_tables) {
            const uint64_t byte_entries = dfa.byte_tables->T1.size() + dfa.byte_tables->T2.size();
            byte_tables = "byte tables: " + sizeText(byte_entries * sizeof(uint32_t), kByteTableCap);
        }
    }
    std::printf("%.1f ms; route %s; %s; %s\n", best_ms, routeLine(engine).c_str(), dense.c_str(),
                byte_tables.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<CapPattern> patterns = capPatterns();
    int rounds = 3;
    int arg = 1;
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--rounds") {
        rounds = std::max(1, std::atoi(argv[arg + 1]));
        arg += 2;
    }
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--one") {
        const size_t index = std::strtoull(argv[arg + 1], nullptr, 10);
        return index < patterns.size() ? buildOne(patterns[index], rounds) : 2;
    }
    if (arg != argc) {
        std::fputs("usage: prask-bench-engine-caps [--rounds N]\n", stderr);
        return 2;
    }

    std::printf("matcher build, best of %d, each pattern in a child of its own (peak RSS of the child)\n", rounds);
    const std::string rounds_text = std::to_string(rounds);
    for (size_t i = 0; i < patterns.size(); ++i) {
        std::fflush(stdout);
        const std::string index = std::to_string(i);
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--rounds", rounds_text.c_str(), "--one", index.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::printf("%-36s ", patterns[i].label.c_str());
        std::fflush(stdout);
        int status = 0;
        struct rusage usage {};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::printf("the child failed (status %d)\n", status);
            continue;
        }
        std::printf("%36s peak RSS %ld KiB\n", "", usage.ru_maxrss);
    }
    return 0;
}
