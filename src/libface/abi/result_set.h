// The hits of a collecting search, owned by the caller until abiResultsFree:
// copies of every path, line and span, so the set outlives the handle.
#pragma once

#include <cstdint>
#include <vector>

#include "common/arena.h"
#include "common/page_memory.h"
#include "libface/query/stored_hit.h"
#include "prask.h"

namespace prask::libface {

// Kept hits in blocks whose arrays are sized once and filled, never regrown,
// all in the set's arena: keeping a hit costs the copies it holds and no
// more. Blocks and arena chunks start small and double, the large chunks on
// huge pages: a set of a few hits holds a few small pages, and the memory of
// a large set is faulted in a huge page at a time.
class KeptHits {
public:
    KeptHits() = default;
    KeptHits(const KeptHits&) = delete;
    KeptHits& operator=(const KeptHits&) = delete;

    // The arena for the copies of paths and lines.
    Arena& bytes() { return bytes_; }

    // Keeps the line, whose path and line are the set's copies already.
    // Throws std::bad_alloc.
    void append(const ReportedLine& line);

    uint64_t size() const { return size_; }

    // Reads the hits in order, from the first.
    class Reader {
    public:
        explicit Reader(const KeptHits& kept) : kept_(&kept) {}
        // The next hit and its block; no hit when all were read.
        const StoredHit* hit() const;
        const HitList& block() const { return kept_->blocks_[block_]; }
        void advance();

    private:
        const KeptHits* kept_;
        size_t block_ = 0;
        size_t offset_ = 0;
    };

private:
    static constexpr uint64_t kMinBlockRoom = 64;
    static constexpr uint64_t kMaxBlockHits = 4096;
    static constexpr uint64_t kMaxBlockSpans = 1 << 20;

    Arena bytes_{hugePageMemory()};
    std::vector<HitList> blocks_;
    uint64_t size_ = 0;
};

struct ResultCursor {
    KeptHits kept;
    KeptHits::Reader next{kept};  // the next hit to hand out
    bool status = false;          // the search found a line to report
};

}  // namespace prask::libface

// Declared by prask.h in the global namespace, opaque to callers.
struct ResultSet {
    prask::libface::ResultCursor cursor;
    // The spans of the hits of the latest drain call; the next one reuses it.
    std::vector<HitSpan> spans;
};
