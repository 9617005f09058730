// Reported lines kept for later: by a parallel part until the hand-over, by a
// result set until it is drained. A HitList is one block of them; the spans
// of its hits share one array, and each hit knows its run in it.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "libface/query/line_scan.h"

namespace prask::libface {

struct StoredHit {
    std::string_view path;
    uint64_t number = 0;
    std::string_view line;
    uint64_t firstSpan = 0;
    uint64_t spanCount = 0;
    bool is_context = false;
    // An empty span at each of the line's first spanCount offsets, none of
    // them kept (LineSpans::emptyAtEachOffset).
    bool each_offset = false;
};

struct HitList {
    explicit HitList(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : hits(memory), spans(memory) {}

    std::pmr::vector<StoredHit> hits;
    std::pmr::vector<ByteSpan> spans;

    // Keeps the line with its spans copied; the path and line stay views.
    void append(const ReportedLine& line) {
        const uint64_t first = spans.size();
        const std::span<const ByteSpan> list = line.spans.list();
        spans.insert(spans.end(), list.begin(), list.end());
        hits.push_back(
            {line.path, line.number, line.line, first, line.spans.size(), line.is_context, line.spans.eachOffset()});
    }

    // Whether the line can be appended without either array growing.
    bool fits(const ReportedLine& line) const {
        return hits.size() < hits.capacity() && spans.capacity() - spans.size() >= line.spans.list().size();
    }

    ReportedLine reported(const StoredHit& hit) const {
        const LineSpans lineSpans = hit.each_offset
                                        ? LineSpans::emptyAtEachOffset(hit.spanCount)
                                        : LineSpans(std::span(spans).subspan(hit.firstSpan, hit.spanCount));
        return {hit.path, hit.number, hit.line, lineSpans, hit.is_context};
    }

    // The bytes the hits take, and the bytes the arrays hold.
    uint64_t usedBytes() const { return hits.size() * sizeof(StoredHit) + spans.size() * sizeof(ByteSpan); }
    uint64_t heldBytes() const { return hits.capacity() * sizeof(StoredHit) + spans.capacity() * sizeof(ByteSpan); }

    // Empties the list; it keeps its memory for the next hits.
    void clear() {
        hits.clear();
        spans.clear();
    }
};

}  // namespace prask::libface
