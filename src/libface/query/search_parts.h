// Large selections scanned in parallel: the path-ordered files cut into at
// most 16 consecutive parts of about equal bytes, each part scanned on its own
// thread into a small buffer of kept hits that the calling thread hands to the
// consumer part after part, so the consumer sees the order of a sequential
// scan. A part whose buffer is full waits for its turn, so the hits held at
// once are bounded whatever the files hold; a stop of the consumer or a
// failed part ends every part at its next hit or file.
#pragma once

#include <cstdint>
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

struct PartsOutcome {
    bool handled = false;  // false: the files were not split, nothing ran
    bool status = false;   // some part had a hit, or the consumer said stop
};

// Scans the files in parts and hands the hits over. Each part's buffer takes
// its memory from `memory`. Errors: OutOfMemory (the first failing part's,
// after the hits found before it).
Result<PartsOutcome> searchInParts(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                   std::span<const SearchFile> files, const PartLimits& limits,
                                   LineConsumer& consumer, std::pmr::memory_resource* memory);

}  // namespace prask::libface
