// Line selection over one large file: the matching lines of PATTERN are
// counted through the public entry points, as `prask-probe match` selects them
// (buildMatcher, then isMatch on every line), beside `grep -c` with the same
// flags over the same file (in the page cache). Two figures of ours:
//   - per line: isMatch on each line, the probe's path;
//   - screened: containsMatch on blocks of about 1 MiB cut at line ends, and
//     isMatch on the lines of the blocks that hold a match;
//   - narrowed: the line selection `prask-probe match` runs (blocks asked at
//     once and narrowed down to lines where they hold a match).
// grep runs -F for --fixed, -P when the pattern names a Unicode property
// (\p or \P), else -E; -w for --ww, -i for --i; LC_ALL=C unless --u (then
// C.UTF-8). The three alternate for ROUNDS rounds after one warm-up of grep;
// each one's best round counts. Prints the route the engine build chose (as
// `prask-probe pattern engine` prints it), times, throughputs, the time ratio
// ours/grep, and both line counts; a MISMATCH line when a count differs.
//
//   prask-bench-lines [--fixed] [--i] [--u] [--ww] [--rounds N] PATTERN FILE
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/matcher_builder.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"
#include "support/engine_dump.h"
#include "support/line_select.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int usage() {
    std::fputs("usage: prask-bench-lines [--fixed] [--i] [--u] [--ww] [--rounds N] PATTERN FILE\n", stderr);
    return 2;
}

// The file mapped read-only for the whole run.
std::string_view mapFile(const char* path) {
    const int fd = open(path, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return {};
    if (info.st_size == 0) return {};
    void* bytes = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) return {};
    return {static_cast<const char*>(bytes), static_cast<size_t>(info.st_size)};
}

// The engine build's route and automaton lines, or the mode without an engine.
std::string routeText(const prask::CompiledMatcher& matcher) {
    if (!matcher.is_regex) return "route literal needle";
    if (matcher.is_pcre2) return "route pcre2";
    if (!matcher.engine) return "route -";
    const std::string dump = prask::dumpPatternEngine(*matcher.engine);
    std::string out;
    for (std::string_view key : {"route ", "automaton "}) {
        const size_t at = dump.find("\n" + std::string(key));
        if (at == std::string::npos) continue;
        const size_t end = dump.find('\n', at + 1);
        if (!out.empty()) out += "; ";
        out += dump.substr(at + 1, end - at - 1);
    }
    return out;
}

template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        visit(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

uint64_t countPerLine(const prask::CompiledMatcher& matcher, prask::SearchScratch& scratch, std::string_view text) {
    uint64_t count = 0;
    forEachLine(text, [&](std::string_view line) { count += prask::isMatch(matcher, scratch, line); });
    return count;
}

uint64_t countScreened(const prask::CompiledMatcher& matcher, prask::SearchScratch& scratch, std::string_view text) {
    constexpr size_t kBlock = 1 << 20;
    uint64_t count = 0;
    while (!text.empty()) {
        size_t end = text.size();
        if (end > kBlock) {
            const size_t newline = text.find('\n', kBlock);
            end = newline == std::string_view::npos ? text.size() : newline + 1;
        }
        const std::string_view block = text.substr(0, end);
        if (prask::containsMatch(matcher, block, scratch)) count += countPerLine(matcher, scratch, block);
        text.remove_prefix(end);
    }
    return count;
}

uint64_t countNarrowed(const prask::CompiledMatcher& matcher, prask::SearchScratch& scratch, std::string_view text) {
    uint64_t count = 0;
    prask::forEachMatchingLine(matcher, scratch, text, [&](std::string_view) { ++count; });
    return count;
}

struct GrepRun {
    double ms = 0;
    uint64_t count = 0;
    bool ok = false;
};

// grep with `arguments` and LC_ALL=locale, its standard output read as a
// count. Spawned without copying our page tables (the text is mapped).
GrepRun runGrep(const std::vector<std::string>& arguments, const char* locale) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("LC_ALL=")) environment.emplace_back(*entry);
    }
    environment.push_back(std::string("LC_ALL=") + locale);
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<std::string> argument_copy = arguments;
    std::vector<char*> argv = pointers(argument_copy);
    std::vector<char*> envp = pointers(environment);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "grep", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child) return {};
    GrepRun run{millisecondsSince(start), std::strtoull(output.c_str(), nullptr, 10), false};
    // grep -c exits 1 when no line matches; that is a count of 0.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1 && !output.empty();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    prask::MatcherOptions options;
    int rounds = 3;
    int arg = 1;
    for (; arg < argc && std::string_view(argv[arg]).starts_with("--"); ++arg) {
        const std::string_view flag = argv[arg];
        if (flag == "--fixed") options.fixed_strings = true;
        else if (flag == "--i") options.case_insensitive = true;
        else if (flag == "--u") options.unicode = true;
        else if (flag == "--ww") options.whole_word = true;
        else if (flag == "--rounds" && arg + 1 < argc) rounds = std::max(1, std::atoi(argv[++arg]));
        else return usage();
    }
    if (argc - arg != 2) return usage();
    options.pattern = argv[arg];
    const char* path = argv[arg + 1];
    const std::string_view text = mapFile(path);
    if (text.empty()) {
        std::fprintf(stderr, "prask-bench-lines: cannot map %s (or it is empty)\n", path);
        return 2;
    }

    const auto build_start = Clock::now();
    prask::Result<prask::CompiledMatcher> matcher = prask::buildMatcher(options);
    const double build_ms = millisecondsSince(build_start);
    if (!matcher) {
        std::fprintf(stderr, "prask-bench-lines: %s\n", std::string(prask::errorName(matcher.error())).c_str());
        return 2;
    }
    prask::Result<prask::SearchScratch> scratch = prask::createScratch(std::pmr::new_delete_resource(), *matcher);
    if (!scratch) {
        std::fprintf(stderr, "prask-bench-lines: %s\n", std::string(prask::errorName(scratch.error())).c_str());
        return 2;
    }

    const std::string pattern(options.pattern);
    const bool property = pattern.find("\\p") != std::string::npos || pattern.find("\\P") != std::string::npos;
    std::vector<std::string> grep = {"grep", options.fixed_strings ? "-F" : property ? "-P" : "-E", "-c"};
    if (options.whole_word) grep.push_back("-w");
    if (options.case_insensitive) grep.push_back("-i");
    grep.insert(grep.end(), {"-e", pattern, "--", path});
    const char* locale = options.unicode ? "C.UTF-8" : "C";
    std::string grep_label;
    for (size_t i = 1; i + 4 < grep.size(); ++i) grep_label += grep[i] + " ";

    std::printf("'%s'%s%s%s%s over %s (%zu bytes)\n", pattern.c_str(), options.fixed_strings ? " --fixed" : "",
                options.case_insensitive ? " --i" : "", options.unicode ? " --u" : "",
                options.whole_word ? " --ww" : "", path, text.size());
    std::printf("  %s (built in %.2f ms)\n", routeText(*matcher).c_str(), build_ms);

    double per_line_ms = 1e30;
    double screened_ms = 1e30;
    double narrowed_ms = 1e30;
    GrepRun best_grep{1e30, 0, true};
    uint64_t per_line = 0;
    uint64_t screened = 0;
    uint64_t narrowed = 0;
    runGrep(grep, locale);
    for (int round = 0; round < rounds; ++round) {
        const GrepRun run = runGrep(grep, locale);
        if (!run.ok) {
            std::printf("  grep failed: LC_ALL=%s grep %s\n", locale, grep_label.c_str());
            best_grep.ok = false;
        } else if (run.ms < best_grep.ms) {
            best_grep = run;
        }
        // Each pass is a search of its own, with a fresh scratch: a lazy
        // DFA that gave up in one pass must not slow down the next.
        auto fresh = [&] { return std::move(*prask::createScratch(std::pmr::new_delete_resource(), *matcher)); };
        auto start = Clock::now();
        per_line = countPerLine(*matcher, *(scratch = fresh()), text);
        per_line_ms = std::min(per_line_ms, millisecondsSince(start));
        start = Clock::now();
        screened = countScreened(*matcher, *(scratch = fresh()), text);
        screened_ms = std::min(screened_ms, millisecondsSince(start));
        start = Clock::now();
        narrowed = countNarrowed(*matcher, *(scratch = fresh()), text);
        narrowed_ms = std::min(narrowed_ms, millisecondsSince(start));
    }

    const double mib = static_cast<double>(text.size()) / (1 << 20);
    auto row = [&](const char* label, double ms, uint64_t count) {
        std::printf("  %-22s %9.1f ms %8.1f MiB/s  ratio ours/grep %6.2f  lines %llu\n", label, ms, mib * 1000 / ms,
                    ms / best_grep.ms, static_cast<unsigned long long>(count));
    };
    row("ours, per line", per_line_ms, per_line);
    row("ours, screened", screened_ms, screened);
    row("ours, narrowed", narrowed_ms, narrowed);
    std::printf("  %-22s %9.1f ms %8.1f MiB/s  LC_ALL=%-16s lines %llu\n", ("grep " + grep_label).c_str(),
                best_grep.ms, mib * 1000 / best_grep.ms, locale, static_cast<unsigned long long>(best_grep.count));
    if (!best_grep.ok || per_line != best_grep.count || screened != best_grep.count ||
        narrowed != best_grep.count) {
        std::printf("MISMATCH '%s': per line %llu, screened %llu, narrowed %llu, grep %llu%s\n", pattern.c_str(),
                    static_cast<unsigned long long>(per_line), static_cast<unsigned long long>(screened),
                    static_cast<unsigned long long>(narrowed),
                    static_cast<unsigned long long>(best_grep.count), best_grep.ok ? "" : " (grep failed)");
    }
    return 0;
}
