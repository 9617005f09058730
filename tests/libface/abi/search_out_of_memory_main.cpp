// abiSearch or abiSearchCollect (the argument "search" or "collect") running
// out of memory at every allocation it makes, one at a time, over a tree large enough for parallel parts: each
// such call returns -2 (-1 while the matcher is built) or, where the
// allocation could be done without (a thread that does not start), the full
// answer; never a crash or a process
// exit, whichever thread the failure hits; the leak check at exit shows
// nothing stayed allocated. Its own program: it replaces the global operator
// new, which fails the chosen allocation.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "prask.h"
#include "support/failing_new.h"

namespace {

using prask::test::allocationsLeft;
using prask::test::injected;

int failures = 0;

void check(bool condition, const char* what, int64_t at) {
    if (condition) return;
    std::fprintf(stderr, "allocation %lld: %s\n", static_cast<long long>(at), what);
    ++failures;
}

int countHit(void* user, const Hit*) {
    ++*static_cast<uint64_t*>(user);
    return 0;
}

// The search's result and the hits it reported or kept.
struct Answer {
    int code = 0;
    uint64_t hits = 0;
};

Answer search(EngineHandle* handle, bool collect) {
    static const char pattern[] = "foo_[0-9]+";
    Answer answer;
    if (!collect) {
        const SearchOptions options{sizeof(SearchOptions), 0, 0, 1, 0};
        answer.code = abiSearch(handle, pattern, sizeof pattern - 1, &options, countHit, &answer.hits);
        return answer;
    }
    CollectOptions options{};
    options.size = sizeof options;
    options.before_context = 1;
    options.pattern = reinterpret_cast<const uint8_t*>(pattern);
    options.pattern_len = sizeof pattern - 1;
    ResultSet* set = nullptr;
    answer.code = abiSearchCollect(handle, &options, &set);
    if (answer.code == 0) {
        Hit hit;
        int drained;
        while ((drained = abiResultsNext(set, &hit)) == 1) ++answer.hits;
        if (drained < 0) answer.code = drained;  // the drain itself ran out
        abiResultsFree(set);
    }
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view entry = argc == 2 ? argv[1] : "";
    if (entry != "search" && entry != "collect") {
        std::fprintf(stderr, "usage: %s search|collect\n", argv[0]);
        return 2;
    }
    const bool collect = entry == "collect";
    char dir[] = "/tmp/prask-libface-search-oom-XXXXXX";
    if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) return 2;
    std::filesystem::create_directories("tree");
    // Twenty files of about 16 KiB: a selection that is split into parts.
    for (int f = 0; f < 20; ++f) {
        std::ofstream out("tree/f" + std::to_string(f));
        for (int i = 0; i < 1500; ++i) out << (i % 50 == 0 ? "foo_" : "line ") << i << '\n';
    }
    const char* const roots[] = {"tree"};
    EngineHandle* handle = nullptr;
    if (abiOpen(roots, 1, &handle) != 0) return 2;
    const Answer full = search(handle, collect);
    check(full.code == (collect ? 0 : 1) && full.hits > 0, "the search fails without running out of memory", -1);
    int64_t at = 0;
    for (;; ++at) {
        injected = false;
        allocationsLeft = at;
        const Answer answer = search(handle, collect);
        allocationsLeft = -1;
        if (!injected) break;
        // The matcher builder counts an own-engine build that ran out of
        // memory as a pattern it declines: a refusal.
        const bool failed = answer.code == -2 || answer.code == -1;
        check(failed || answer.code == full.code, "running out of memory gives neither -2 nor the answer", at);
        check(failed || answer.hits == full.hits, "an answer without -2 lost hits", at);
    }
    std::printf("%s ran out of memory at each of its %lld allocations\n", collect ? "abiSearchCollect" : "abiSearch",
                static_cast<long long>(at));
    abiClose(handle);
    std::filesystem::remove_all(dir);
    if (at == 0) {
        std::fprintf(stderr, "the search allocated nothing through operator new\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
