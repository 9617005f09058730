// "store postings ROOT...": the trigram postings of the roots' files from each
// kiln, one line a kiln: its name, a checksum of the keys, offsets, counts and
// list bytes (hex), the key count, the pair count, and "unusable" when the
// postings were given up.
// "store plan [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN [ROOT...]": the
// warm planner's candidates for the pattern, one path a line; the index lens
// of ZODE_TRACE writes its trace lines to standard error.
// Errors as "prask-probe: NAME" on standard error, status 2.
#include <cinttypes>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/wyhash.h"
#include "pattern/matcher_builder.h"
#include "probe/probe.h"
#include "store/kiln/kiln.h"
#include "store/planner/warm_planner.h"
#include "store/state/engine_state.h"
#include "system/trace.h"

namespace prask::probe {
namespace {

int failWith(Error error) {
    std::fprintf(stderr, "prask-probe: %.*s\n", int(errorName(error).size()), errorName(error).data());
    return 2;
}

template <typename T>
uint64_t hashOf(std::span<const T> values, uint64_t seed) {
    return wyhash(std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()), seed);
}

uint64_t postingsChecksum(const store::TrigramPostings& p) {
    uint64_t sum = hashOf<uint32_t>(p.keys, 1);
    sum = hashOf<uint32_t>(p.offsets, sum);
    sum = hashOf<uint32_t>(p.counts, sum);
    return hashOf<uint8_t>(p.postingBytes, sum);
}

}  // namespace

int runStorePostings(int argc, char** argv, char**) {
    const std::vector<std::string> roots(argv + 2, argv + argc);
    auto state = store::openStore(roots);
    if (!state) return failWith(state.error());
    const store::FileTable& files = (*state)->files;
    for (store::KilnKind kind : {store::KilnKind::Sequential, store::KilnKind::Parallel}) {
        auto postings = store::runKilnOf(kind, files.contents, files.totalBytes);
        if (!postings) return failWith(postings.error());
        std::printf("%s %016" PRIx64 " %zu %u%s\n", kind == store::KilnKind::Sequential ? "sequential" : "parallel",
                    postingsChecksum(*postings), postings->keys.size(), postings->pairCount,
                    postings->usable ? "" : " unusable");
    }
    return 0;
}

int runStorePlan(int argc, char** argv, char**) {
    MatcherOptions options;
    int arg = 2;
    for (; arg < argc && std::string_view(argv[arg]).starts_with("--"); ++arg) {
        const std::string_view flag = argv[arg];
        if (flag == "--fixed") options.fixed_strings = true;
        else if (flag == "--i") options.case_insensitive = true;
        else if (flag == "--u") options.unicode = true;
        else if (flag == "--ww") options.whole_word = true;
        else if (flag == "--pcre2") options.use_pcre2 = true;
        else arg = argc;
    }
    if (arg >= argc) {
        std::fputs("usage: prask-probe store plan [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN [ROOT...]\n", stderr);
        return 2;
    }
    options.pattern = argv[arg];
    configureTrace(TraceConfig{});
    const std::vector<std::string> roots(argv + arg + 1, argv + argc);
    auto state = store::openStore(roots);
    if (!state) return failWith(state.error());
    Result<CompiledMatcher> matcher = buildMatcher(options);
    if (!matcher) return failWith(matcher.error());
    Result<store::WarmPlan> plan = store::planWarmCandidates(**state, *matcher);
    if (!plan) return failWith(plan.error());
    for (uint32_t id : plan->candidates) {
        const std::string_view path = (*state)->files.paths[id];
        std::printf("%.*s\n", int(path.size()), path.data());
    }
    return 0;
}

}  // namespace prask::probe
