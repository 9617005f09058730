// Which of the index's files a search scans, and in which order: every file
// that may hold a reported line (a match, or for an inverted search any
// line), screened for binary bytes and for still existing, in path order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"
#include "libface/query/search_file.h"
#include "store/state/engine_state.h"
#include "store/paths/path_filters.h"
#include "store/snapshot.h"
#include "system/io_layer.h"

namespace prask::libface {

// The caller's own limits on the selection; abiSearch sets none.
struct ScreenLimits {
    WallNanos deadline = 0;  // on the monotonic clock of `clock`; 0: none
    // The handle's layer, whose clock also sets the snapshot's deadline.
    IoLayer* clock = &realIoLayer();
    const volatile uint8_t* cancel = nullptr;  // bit 0 set: stop
};

// Bit 0 of the caller's cancel byte, which another thread may set at any time.
inline bool cancelRequested(const volatile uint8_t* cancel) {
    return cancel != nullptr && (__atomic_load_n(cancel, __ATOMIC_RELAXED) & 1) != 0;
}

// The path (relative to the working directory) names nothing any more.
bool fileIsGone(std::string_view path);

// Byte by byte; at the first difference '/' comes before every other byte,
// else the smaller byte first; a prefix comes first.
bool pathOrderLess(std::string_view a, std::string_view b);

// The candidate files in path order (equal paths keep their selection
// order), each passing the path filters and the binary sniff. Files re-read
// since the store was opened come from their records; a record of a removed
// file hides it. A passed deadline or a set cancel byte ends the selection
// early, which is no error: the files so far are returned. Whether a
// candidate holds a match and still exists is left to FileScreen, which the
// scan asks, in parallel parts where there are some.
Result<std::vector<SearchFile>> searchRun(const store::EngineState& state, const CompiledMatcher& matcher,
                                          const store::PathFilters& filters, bool invert, const ScreenLimits& limits,
                                          const store::SnapshotHold& hold);

// The rest of a candidate's screening, done where it is scanned: unless the
// search is inverted it must hold a match, and its path must still name a
// file. One per thread, for its scratch.
class FileScreen {
public:
    // Error: OutOfMemory.
    static Result<FileScreen> create(const CompiledMatcher& matcher, bool invert);

    bool keep(const SearchFile& file);

private:
    FileScreen(const CompiledMatcher& matcher, SearchScratch scratch, bool invert)
        : matcher_(&matcher), scratch_(std::move(scratch)), needMatch_(!invert) {}

    const CompiledMatcher* matcher_;
    SearchScratch scratch_;
    bool needMatch_;
};

}  // namespace prask::libface
