// The whole-buffer printer's memory: where only a count or a path is printed
// it keeps no line table, span list or CR map, so the memory it holds does not
// grow with the buffer's lines or matches; and an allocation that fails (its
// search scratch among them) ends the process with the out-of-memory exit,
// never with a wrong answer. Its own program: it replaces the global operator
// new to measure and to fail allocations.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "front/run_end.h"
#include "libface/grep/whole/whole_buffer_printer.h"
#include "pattern/matcher_builder.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
std::atomic<int64_t> allocationsLeft{-1};
std::atomic<uint64_t> liveBytes{0};
std::atomic<uint64_t> peakBytes{0};

// Each block carries its size in front, so frees can be counted.
constexpr size_t kHeader = 64;

void* allocate(size_t size, size_t alignment) {
    if (allocationsLeft.load(std::memory_order_relaxed) >= 0 && allocationsLeft.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (alignment > kHeader) std::abort();  // nothing here asks for more
    auto* block = static_cast<unsigned char*>(::aligned_alloc(kHeader, (kHeader + size + kHeader - 1) / kHeader * kHeader));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const uint64_t live = liveBytes.fetch_add(size) + size;
    uint64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

void release(void* memory) {
    if (memory == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(memory) - kHeader;
    liveBytes.fetch_sub(*reinterpret_cast<size_t*>(block));
    ::free(block);
}

int failures = 0;

struct Case {
    const char* name;
    prask::grep::OutputMode mode;
    bool invert = false;
    bool crlf = false;
};

// Runs one search of `buffer`; the output is printed to standard output.
void search(const prask::CompiledMatcher& matcher, const Case& test, const std::string& buffer) {
    prask::grep::PrinterState state;
    state.matcher = &matcher;
    state.settings.multi_line = true;
    state.settings.output_mode = test.mode;
    state.settings.invert_match = test.invert;
    state.settings.crlf = test.crlf;
    state.buffer_start = buffer.data();
    state.buffer_end = buffer.data() + buffer.size();
    prask::grep::printWholeBuffer(state, "f", buffer);
    std::fwrite(state.output.data(), 1, state.output.size(), stdout);
}

// The search in a child process, its allocation number `at` failing (-1:
// none), as the program's top would end it; the child's status and output.
std::pair<int, std::string> searchInChild(const prask::CompiledMatcher& matcher, const Case& test,
                                          const std::string& buffer, int64_t at, bool& failed) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        allocationsLeft = at;
        try {
            search(matcher, test, buffer);
        } catch (const std::bad_alloc&) {
            prask::failOutOfMemory();
        }
        std::fflush(stdout);
        ::_exit(allocationsLeft.load() < 0 ? 0 : 3);  // 3: the failure was never reached
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    failed = code != 3;
    return {code, text};
}

void check(bool condition, const Case& test, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s: %s\n", test.name, what);
    ++failures;
}

}  // namespace

void* operator new(size_t size) { return allocate(size, alignof(std::max_align_t)); }
void* operator new(size_t size, std::align_val_t alignment) { return allocate(size, static_cast<size_t>(alignment)); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete(void* memory, size_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { release(memory); }

int main() {
    using prask::grep::OutputMode;
    prask::Result<prask::CompiledMatcher> matcher = prask::buildMatcher(prask::MatcherOptions{.pattern = "a"});
    if (!matcher) return 2;
    const Case cases[] = {
        {"count of lines", OutputMode::CountLines},
        {"count of matches", OutputMode::CountMatches},
        {"inverted count", OutputMode::CountLines, true},
        {"files with a match", OutputMode::FilesWithMatch},
        {"inverted files without a match", OutputMode::FilesWithoutMatch, true},
        {"crlf count", OutputMode::CountMatches, false, true},
    };

    // 512 KiB of one-match lines: a line table alone would be 6 MiB, a span
    // list 4 MiB, a CR map 2 MiB.
    std::string lines;
    std::string crlf_lines;
    for (int i = 0; i < (1 << 18); ++i) {
        lines += "a\n";
        crlf_lines += "a\r\n";
    }
    for (const Case& test : cases) {
        const std::string& buffer = test.crlf ? crlf_lines : lines;
        peakBytes = liveBytes.load();
        const uint64_t before = liveBytes.load();
        std::FILE* saved = stdout;
        stdout = std::fopen("/dev/null", "w");
        search(*matcher, test, buffer);
        std::fclose(stdout);
        stdout = saved;
        // The CRLF text is searched in a copy without its CRs: one buffer's
        // worth, no more.
        const uint64_t allowed = (test.crlf ? buffer.size() : 0) + 256 * 1024;
        check(peakBytes.load() - before <= allowed, test, "holds memory that grows with the buffer");
    }

    // Every allocation failing in turn: the out-of-memory exit or the answer
    // of a search without failures, nothing else.
    const std::string small = "a\nb\na\r\nba\n";
    const std::string oom = "oom: allocation failed\n";
    const Case printing[] = {
        {"lines", OutputMode::LinesWithHeadings},
        {"inverted lines", OutputMode::LinesWithHeadings, true},
        {"count", OutputMode::CountMatches},
        {"files with a match", OutputMode::FilesWithMatch},
        {"files without a match", OutputMode::FilesWithoutMatch},
        {"inverted count", OutputMode::CountLines, true},
        {"crlf lines", OutputMode::LinesWithHeadings, false, true},
    };
    for (const Case& test : printing) {
        bool failed = false;
        const auto [status, answer] = searchInChild(*matcher, test, small, -1, failed);
        check(status == 0 && (test.mode == OutputMode::FilesWithoutMatch) == answer.empty(), test,
              "the search without failures");
        for (int64_t at = 0;; ++at) {
            const auto [code, text] = searchInChild(*matcher, test, small, at, failed);
            if (!failed) break;
            check(code == 2 && text.starts_with(oom), test, ("allocation " + std::to_string(at) + " failed: " + text).c_str());
        }
    }
    if (failures == 0) std::puts("whole-buffer memory: all checks passed");
    return failures == 0 ? 0 : 1;
}
