// A muster of name patterns over every file of a tree against one pass of
// `grep -F -w -f NAMES -r -c` over the same files. Each name of NAMES (one a
// line) becomes the pattern \bNAME\b with Unicode on. The files (FILE_LIST:
// paths separated by NUL bytes, relative to the working directory, as
// `find . -type f -print0` lists them) are read whole into memory first, every
// one of them with nothing left out (the corpus loader would skip files of
// 4 MiB or more and those with a NUL byte in their first 8192 bytes); reading
// is not timed. Then, alternating with grep for ROUNDS rounds after one
// warm-up of grep, each one's best round counting:
//   - candidates: musterWhichOccur on every file (the probe-literal scan);
//   - answer: which names occur in every file (the candidates, confirmed by
//     their own matchers unless exact), as the impact analysis asks.
// grep runs in the working directory with LC_ALL=C.UTF-8 (Unicode words, like
// ours) and counts matching lines per file. Prints the muster's tier, both
// times, the ratios ours/grep, and the number of files in which some name
// occurs for both (they may differ where grep's word test and \b differ).
//
//   prask-bench-muster [--rounds N] NAMES FILE_LIST
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/matcher_builder.h"
#include "search/muster.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string readWhole(const std::string& path, bool& ok) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ok = file.good() || file.eof();
    return bytes;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t end = text.find(separator);
        if (end != 0) parts.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return parts;
}

struct GrepPass {
    double ms = 0;
    uint64_t files_with_match = 0;
};

// One pass of grep -F -w -f names -r -c over the tree; lines "path:count".
GrepPass runGrep(const std::string& names_path) {
    const std::string command = "LC_ALL=C.UTF-8 grep -F -w -f '" + names_path + "' -r -c .";
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) std::abort();
    GrepPass pass;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        pass.files_with_match += !line.ends_with(":0");
        line.clear();
    }
    pclose(pipe);
    pass.ms = millisecondsSince(start);
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int arg = 1;
    if (arg + 1 < argc && std::string_view(argv[arg]) == "--rounds") {
        rounds = std::max(1, std::atoi(argv[arg + 1]));
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fputs("usage: prask-bench-muster [--rounds N] NAMES FILE_LIST\n", stderr);
        return 2;
    }
    const std::string names_path = argv[arg];
    bool ok = true;
    const std::vector<std::string> names = split(readWhole(names_path, ok), '\n');
    const std::vector<std::string> paths = split(readWhole(argv[arg + 1], ok), '\0');
    if (!ok || names.empty()) {
        std::fputs("prask-bench-muster: cannot read the names or the file list\n", stderr);
        return 2;
    }

    std::vector<std::string> bodies;
    bodies.reserve(paths.size());
    uint64_t bytes = 0;
    for (const std::string& path : paths) {
        bodies.push_back(readWhole(path, ok));
        if (!ok) std::fprintf(stderr, "prask-bench-muster: cannot read %s\n", path.c_str());
        bytes += bodies.back().size();
    }

    std::vector<std::string> patterns;
    for (const std::string& name : names) patterns.push_back("\\b" + name + "\\b");
    std::vector<prask::MatcherOptions> options(patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        options[i].pattern = patterns[i];
        options[i].unicode = true;
    }
    const auto build_start = Clock::now();
    prask::Result<prask::Muster> muster = prask::buildMuster(options);
    const double build_ms = millisecondsSince(build_start);
    if (!muster) {
        std::fprintf(stderr, "prask-bench-muster: %s\n", std::string(prask::errorName(muster.error())).c_str());
        return 2;
    }
    prask::Result<prask::MusterScratch> scratch = prask::createMusterScratch(*muster);
    if (!scratch || !muster->has_tiers) {
        std::fputs(scratch ? "prask-bench-muster: the muster has no tiers\n" : "prask-bench-muster: OutOfMemory\n",
                   stderr);
        return 2;
    }
    const prask::MusterTiers& tiers = muster->tiers;
    std::printf("%zu patterns \\bNAME\\b (Unicode) over %zu files, %llu bytes, read whole beforehand\n",
                patterns.size(), paths.size(), static_cast<unsigned long long>(bytes));
    std::printf("  muster: %s, %zu probe literals, %llu patterns without one, built in %.2f ms\n",
                tiers.has_trawl     ? "trawl"
                : tiers.has_dragnet ? "dragnet"
                                    : "short literals only",
                tiers.literals.size(), static_cast<unsigned long long>(tiers.pattern_count - tiers.wanted_count),
                build_ms);

    double candidates_ms = 1e30;
    double answer_ms = 1e30;
    GrepPass grep{1e30, 0};
    uint64_t candidate_files = 0;
    uint64_t answer_files = 0;
    uint64_t answer_pairs = 0;
    std::vector<bool> occurs;
    std::vector<bool> names_seen(patterns.size());
    runGrep(names_path);
    for (int round = 0; round < rounds; ++round) {
        const GrepPass pass = runGrep(names_path);
        if (pass.ms < grep.ms) grep = pass;

        auto start = Clock::now();
        candidate_files = 0;
        for (const std::string& body : bodies) {
            candidate_files += prask::musterWhichOccur(tiers, body, scratch->candidates.data(),
                                                       scratch->candidates.size());
        }
        candidates_ms = std::min(candidates_ms, millisecondsSince(start));

        start = Clock::now();
        answer_files = 0;
        answer_pairs = 0;
        for (const std::string& body : bodies) {
            prask::findOccurringPatterns(*muster, *scratch, body, occurs);
            const auto found = static_cast<uint64_t>(std::count(occurs.begin(), occurs.end(), true));
            answer_files += found != 0;
            answer_pairs += found;
            for (size_t i = 0; i < occurs.size(); ++i) names_seen[i] = names_seen[i] || occurs[i];
        }
        answer_ms = std::min(answer_ms, millisecondsSince(start));
    }

    std::printf("  %-40s %9.1f ms  ratio ours/grep %6.3f  files with a candidate %llu\n",
                "ours, candidates (musterWhichOccur)", candidates_ms, candidates_ms / grep.ms,
                static_cast<unsigned long long>(candidate_files));
    std::printf("  %-40s %9.1f ms  ratio ours/grep %6.3f  files with a name %llu (%llu file-name pairs, %zu of %zu "
                "names seen)\n",
                "ours, answer (candidates confirmed)", answer_ms, answer_ms / grep.ms,
                static_cast<unsigned long long>(answer_files), static_cast<unsigned long long>(answer_pairs),
                static_cast<size_t>(std::count(names_seen.begin(), names_seen.end(), true)), names_seen.size());
    std::printf("  %-40s %9.1f ms                         files with a name %llu\n",
                "grep -F -w -f names -r -c (C.UTF-8)", grep.ms, static_cast<unsigned long long>(grep.files_with_match));
    return 0;
}
