// A handle whose crest list cannot be allocated: abiOpen still gives 0, the
// index holds every file and no crest list, and every search, with a
// callback or collected, gives exactly the hits of a handle opened normally,
// also for patterns whose crest would have dropped files. The same when a
// changed store generation makes a search's reconcile open the index again.
// Its own program: it replaces the global operator new, which fails the next
// request of the crest list's size once armed.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libface/abi/engine_handle.h"
#include "prask.h"
#include "store/crest/crest_record.h"
#include "support/failing_new.h"

namespace {

using prask::test::failSize;
using prask::test::injected;

int failures = 0;

void check(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    ++failures;
}

// Files whose crests differ: digit runs of 1 to 9, words of 3 to 20
// letters, some with upper case, some with a NUL byte. Enough of them for
// several reader threads and parallel search parts.
constexpr size_t kFiles = 300;

void writeTree() {
    for (size_t i = 0; i < kFiles; ++i) {
        const std::filesystem::path dir = "d" + std::to_string(i % 7);
        std::filesystem::create_directories(dir);
        std::string text = "int value_" + std::to_string(i) + ";\n";
        text += "number " + std::string(1 + i % 9, static_cast<char>('0' + i % 10)) + " here\n";
        text += std::string(3 + i % 18, static_cast<char>('a' + i % 26)) + " word\n";
        if (i % 5 == 0) text += "Needle in file " + std::to_string(i) + "\n";
        if (i % 11 == 0) text += std::string("binary\0tail\n", 12);
        std::ofstream(dir / ("f" + std::to_string(i) + ".c"), std::ios::binary) << text;
    }
}

void writeGeneration(const char* text) { std::ofstream(".zode/pair.gen") << text << "\n"; }

struct Query {
    const char* pattern;
    uint32_t flags;
};

// A literal, digit and letter runs that most files lack (the sieve's case),
// caseless and whole-word forms, an inverted search and the empty pattern.
const Query kQueries[] = {
    {"Needle", SEARCH_FIXED_STRINGS}, {"[0-9]{7}", 0},           {"[a-z]{15,}", 0},
    {"needle", SEARCH_IGNORE_CASE},   {"word", SEARCH_WHOLE_WORDS}, {"[0-9]{9}", SEARCH_INVERT_MATCH},
    {"", 0},
};

std::string describe(const Hit& hit) {
    std::string text(reinterpret_cast<const char*>(hit.path), hit.path_len);
    text += ":" + std::to_string(hit.line_number) + (hit.is_context ? "-" : ":");
    text.append(reinterpret_cast<const char*>(hit.line), hit.line_len);
    for (size_t i = 0; i < hit.span_count; ++i) {
        text += " [" + std::to_string(hit.spans[i].start) + "," + std::to_string(hit.spans[i].end) + ")";
    }
    return text;
}

int keepHit(void* user, const Hit* hit) {
    static_cast<std::vector<std::string>*>(user)->push_back(describe(*hit));
    return 0;
}

// What a query gives: its return code and its hits, through the callback
// (with one line of context after) or collected and drained.
struct Answer {
    int code = 0;
    std::vector<std::string> hits;
    bool operator==(const Answer&) const = default;
};

Answer viaCallback(EngineHandle* handle, const Query& query) {
    Answer answer;
    const SearchOptions options{sizeof(SearchOptions), query.flags, 0, 0, 1};
    answer.code = abiSearch(handle, query.pattern, std::string(query.pattern).size(), &options, keepHit, &answer.hits);
    return answer;
}

Answer viaCollect(EngineHandle* handle, const Query& query) {
    Answer answer;
    CollectOptions options{};
    options.size = sizeof options;
    options.flags = query.flags;
    options.before_context = 1;
    options.pattern = reinterpret_cast<const uint8_t*>(query.pattern);
    options.pattern_len = std::string(query.pattern).size();
    ResultSet* set = nullptr;
    answer.code = abiSearchCollect(handle, &options, &set);
    if (answer.code != 0) return answer;
    answer.code = abiResultsStatus(set);
    Hit hit;
    while (abiResultsNext(set, &hit) == 1) answer.hits.push_back(describe(hit));
    abiResultsFree(set);
    return answer;
}

std::vector<Answer> answers(EngineHandle* handle) {
    std::vector<Answer> all;
    for (const Query& query : kQueries) {
        all.push_back(viaCallback(handle, query));
        all.push_back(viaCollect(handle, query));
    }
    return all;
}

void compare(const std::vector<Answer>& got, const std::vector<Answer>& want, const char* when) {
    for (size_t i = 0; i < want.size(); ++i) {
        const Query& query = kQueries[i / 2];
        const std::string what = std::string(when) + ", " + (i % 2 == 0 ? "callback" : "collect") + " of '" +
                                 query.pattern + "'";
        check(got[i] == want[i], what + ": " + std::to_string(got[i].hits.size()) + " hits (code " +
                                     std::to_string(got[i].code) + ") where a normal handle has " +
                                     std::to_string(want[i].hits.size()) + " (code " + std::to_string(want[i].code) +
                                     ")");
        check(!want[i].hits.empty(), what + ": the fixture gives no hits");
    }
}

void checkWithoutCrests(const EngineHandle* handle, const char* when) {
    check(handle->state->files.size() == kFiles, std::string(when) + ": the index lost files");
    check(handle->state->crests.empty(), std::string(when) + ": the crest list is there; another request failed");
}

}  // namespace

int main() {
    char dir[] = "/tmp/prask-libface-crests-XXXXXX";
    if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) return 2;
    writeTree();
    std::filesystem::create_directory(".zode");
    writeGeneration("1");
    const size_t crestListBytes = kFiles * sizeof(prask::store::CrestRecord);
    const char* const roots[] = {"."};

    EngineHandle* normal = nullptr;
    check(abiOpen(roots, 1, &normal) == 0, "a normal open fails");
    check(normal->state->crests.size() == kFiles, "a normal open has no crest list");
    const std::vector<Answer> want = answers(normal);

    EngineHandle* crestless = nullptr;
    failSize = crestListBytes;
    const int code = abiOpen(roots, 1, &crestless);
    failSize = 0;
    check(injected, "abiOpen made no request of the crest list's size");
    check(code == 0, "abiOpen without a crest list gives " + std::to_string(code));
    if (code == 0) {
        checkWithoutCrests(crestless, "abiOpen");
        compare(answers(crestless), want, "opened without crests");
        abiClose(crestless);
    }

    // A new generation: the next search's reconcile opens the index again,
    // and that open cannot allocate its crest list.
    writeGeneration("2");
    injected = false;
    failSize = crestListBytes;
    const Answer first = viaCallback(normal, kQueries[0]);
    failSize = 0;
    check(injected, "the reconcile made no request of the crest list's size");
    check(first == want[0], "the search whose reconcile reopened without crests answers otherwise");
    checkWithoutCrests(normal, "the reconcile's open");
    compare(answers(normal), want, "reopened without crests");
    abiClose(normal);

    std::filesystem::remove_all(dir);
    if (failures == 0) std::printf("without a crest list: %zu queries answered as with it\n", std::size(kQueries));
    return failures == 0 ? 0 : 1;
}
