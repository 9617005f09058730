// The JSON Lines printer running out of memory at each of its allocations in
// turn, each time in a child process: the child either ends with the
// out-of-memory exit (status 2) or prints the whole answer. A file is never
// dropped as if it held no match. Its own program: it replaces the global
// operator new, which fails the chosen allocation.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <string>

#include "libface/grep/json/json_lines.h"
#include "pattern/matcher_builder.h"
#include "support/failing_new.h"

namespace {

using prask::test::allocationsLeft;

}  // namespace

int main() {
    using namespace prask;
    // A regex, so the printer needs a span-finding scratch of its own.
    prask::Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = "fo+"});
    if (!matcher) return 1;
    grep::SearchSettings settings;
    settings.before_context = 1;
    grep::StandardSearch search;
    search.settings = &settings;
    search.matcher = &*matcher;
    const std::string bytes = "a\nfoo\nb\nfo fooo\n";
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    if (!scratch) return 1;
    grep::JsonWorker whole;
    const std::string expected = grep::printJsonLines(search, *scratch, whole, "f", bytes).output;
    if (expected.empty()) return 1;

    for (int64_t at = 0;; ++at) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            // The exit status tells the story; the out-of-memory lines are not wanted.
            if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
            grep::JsonWorker worker;
            allocationsLeft = at;
            std::string output;
            try {
                output = grep::printJsonLines(search, *scratch, worker, "f", bytes).output;
            } catch (const std::bad_alloc&) {
                _exit(2);
            }
            const bool failed = allocationsLeft.load() < 0;
            allocationsLeft = -1;
            if (output != expected) _exit(1);
            _exit(failed ? 3 : 0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
        const int code = WEXITSTATUS(status);
        if (code == 1) {
            std::fprintf(stderr, "allocation %lld: the answer is incomplete\n", static_cast<long long>(at));
            return 1;
        }
        if (code == 0) {
            std::printf("%lld allocations, each failed once\n", static_cast<long long>(at));
            return 0;
        }
        if (code != 2 && code != 3) {
            std::fprintf(stderr, "allocation %lld: exit status %d\n", static_cast<long long>(at), code);
            return 1;
        }
    }
}
