// Reported lines kept for later: by a parallel part until the hand-over, by a
// result set until it is drained. The spans of all hits of a list share one
// array; each hit knows its run in it.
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
};

struct HitList {
    explicit HitList(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : hits(memory), spans(memory) {}

    std::pmr::vector<StoredHit> hits;
    std::pmr::vector<ByteSpan> spans;

    // Keeps the line with its spans copied; the path and line stay views.
    void append(const ReportedLine& line) {
        const uint64_t first = spans.size();
        spans.insert(spans.end(), line.spans.begin(), line.spans.end());
        hits.push_back({line.path, line.number, line.line, first, line.spans.size(), line.is_context});
    }

    ReportedLine reported(const StoredHit& hit) const {
        return {hit.path, hit.number, hit.line, std::span(spans).subspan(hit.firstSpan, hit.spanCount),
                hit.is_context};
    }
};

}  // namespace prask::libface
