#include "libface/query/file_selection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory_resource>
#include <numeric>
#include <string>

#include "search/match_entry.h"
#include "store/planner/warm_planner.h"

namespace prask::libface {
namespace {

// A file known to hold a NUL is binary when one lies in its first 8 KiB.
constexpr uint64_t kBinarySniffBytes = 8192;
// Clocks are read once per this many files.
constexpr uint64_t kClockProbeEvery = 1024;

struct Screen {
    const ScreenLimits& limits;
    uint64_t screened = 0;
    bool stop = false;
    std::vector<SearchFile> files;

    void screen(std::string_view path, std::string_view data, std::optional<uint64_t> firstNul) {
        if (cancelRequested(limits.cancel)) {
            stop = true;
            return;
        }
        if (limits.deadline != 0 && ++screened % kClockProbeEvery == 0 &&
            limits.clock->monotonicNs() >= limits.deadline) {
            stop = true;
            return;
        }
        if (firstNul && std::memchr(data.data(), 0, std::min<uint64_t>(data.size(), kBinarySniffBytes)) != nullptr) {
            return;
        }
        files.push_back({path, data, firstNul});
    }
};

// The snapshot's own deadline, set on the index's clock, probed once per
// kClockProbeEvery files.
bool snapshotExpired(const store::EngineState& state, const store::SnapshotHold& hold, uint64_t position) {
    if (hold.deadline() == 0 || position % kClockProbeEvery != 0) return false;
    if (state.io->monotonicNs() < hold.deadline()) return false;
    *hold.timed_out() = 1;
    return true;
}

}  // namespace

// Only a file that is gone is dropped: a status that cannot be read for any
// other reason (a permission on the way, a full table) keeps the file, whose
// bytes the index holds anyway.
bool fileIsGone(std::string_view path) {
    std::string name(path);
    struct stat status{};
    if (::stat(name.c_str(), &status) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool pathOrderLess(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<uint8_t>(a[i]);
        const auto y = static_cast<uint8_t>(b[i]);
        if (x == y) continue;
        if (x == '/') return true;
        if (y == '/') return false;
        return x < y;
    }
    return a.size() < b.size();
}

Result<std::vector<SearchFile>> searchRun(const store::EngineState& state, const CompiledMatcher& matcher,
                                          const store::PathFilters& filters, bool invert, const ScreenLimits& limits,
                                          const store::SnapshotHold& hold) {
    Screen screen{limits, 0, false, {}};
    const store::FileTable& table = state.files;
    const bool filtered = store::hasPathFilters(filters);
    // The warm planner's candidates, filtered by path; an inverted search may
    // report a file without a match, so it takes every file.
    std::vector<uint32_t> candidates;
    store::QueryCrest query_crest;  // none: keeps every file
    if (!invert) {
        Result<store::WarmPlan> plan = store::planWarmCandidates(state, matcher, filters);
        if (!plan) return fail(plan.error());
        candidates = std::move(plan->candidates);
        query_crest = plan->query_crest;
    } else {
        candidates.resize(table.size());
        std::iota(candidates.begin(), candidates.end(), uint32_t{0});
    }
    bool overridePass = true;
    for (uint64_t position = 0; position < candidates.size() && !screen.stop; ++position) {
        const uint32_t id = candidates[position];
        if (snapshotExpired(state, hold, position)) {
            // An inverted search ends its selection here; the other still
            // takes the re-read files.
            overridePass = !invert;
            break;
        }
        if (state.file_records.contains(table.paths[id])) continue;  // its record is newer
        if (invert && filtered && !store::testPathFilters(filters, table.paths[id])) continue;
        screen.screen(table.paths[id], table.contents[id], table.firstNul[id]);
    }
    // Re-read files are not in the postings: each is tested by its path and,
    // unless inverted, by its crest before its bytes are searched.
    for (auto it = state.file_records.begin(); overridePass && !screen.stop && it != state.file_records.end(); ++it) {
        const store::FileRecord& record = it->second;
        if (record.removed) continue;
        if (filtered && !store::testPathFilters(filters, it->first)) continue;
        if (store::crestRejectsFile(query_crest, record.crest)) continue;
        screen.screen(it->first, record.content, record.firstNul);
    }
    std::stable_sort(screen.files.begin(), screen.files.end(),
                     [](const SearchFile& a, const SearchFile& b) { return pathOrderLess(a.path, b.path); });
    return std::move(screen.files);
}

Result<FileScreen> FileScreen::create(const CompiledMatcher& matcher, bool invert) {
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), matcher);
    if (!scratch) return fail(scratch.error());
    return FileScreen(matcher, std::move(*scratch), invert);
}

bool FileScreen::keep(const SearchFile& file) {
    if (needMatch_ && !containsMatch(*matcher_, file.data, scratch_)) return false;
    return !fileIsGone(file.path);
}

}  // namespace prask::libface
