// Large selections scanned in parallel: the path-ordered files cut into at
// most 16 consecutive parts of about equal bytes, each part scanned on its own
// thread, and the calling thread handing the hits to the consumer part after
// part, so the consumer sees the order of a sequential scan. The opening
// comment of search_parts.cpp says how hits flow and what bounds them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"
#include "pattern/compiled_matcher.h"
#include "libface/query/line_scan.h"
#include "libface/query/search_file.h"
#include "system/io_layer.h"
#include "store/query_config.h"

namespace prask::libface {

// Screens the files (FileScreen) and scans each that passes into the
// consumer, in order, until the consumer says stop or `goOn`, asked before
// each file, says no. The body of a part, and of a search too small for
// parts. Throws std::bad_alloc.
FileScanResult scanScreenedFiles(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                 std::span<const SearchFile> files, LineConsumer& consumer,
                                 const std::function<bool()>& goOn);

// Part boundaries (n + 1 file indexes; part k covers [k], [k + 1]) when the
// files are worth splitting: 256 KiB and more, and at least two parts (no more
// than `cpus`, files or 16). Each file sets at most one boundary, so parts
// may be empty.
std::optional<std::vector<uint64_t>> splitBatchByBytes(std::span<const SearchFile> files, uint64_t cpus);

// What the consumer will accept anyway, so that a part need not keep more:
// it stops at `maxHits` kept hits (0: no limit), and between files once the
// cancel byte is set or the deadline has passed.
struct PartLimits {
    uint64_t maxHits = 0;
    const volatile uint8_t* cancel = nullptr;
    WallNanos deadline = 0;  // on the monotonic clock of `clock`; 0: none
    IoLayer* clock = &realIoLayer();
};

// How much a run keeps in flight: a part publishes its hits in chunks of
// about `chunkBytes`, and the chunks published and not yet handed over hold
// about `inFlightBytes` at most, all parts together.
struct PartBudget {
    uint64_t chunkBytes = 256 * 1024;
    uint64_t inFlightBytes = 64 * 1024 * 1024;
};

struct PartsOutcome {
    bool handled = false;  // false: the files were not split, nothing ran
    bool status = false;   // some part had a hit, or the consumer said stop
};

// Scans the files in parts and hands the hits over. The chunks take their
// memory from `memory`. Errors: OutOfMemory (the first failing part's, after
// the hits found before it).
Result<PartsOutcome> searchInParts(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                   std::span<const SearchFile> files, const PartLimits& limits,
                                   LineConsumer& consumer, std::pmr::memory_resource* memory,
                                   const PartBudget& budget = {});

}  // namespace prask::libface
