// Draining a result set: hits handed out one at a time or in batches, each
// pointing at the set's copies; the spans of the latest drain call share one
// buffer that the next call reuses.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "libface/abi/abi_codes.h"
#include "libface/abi/abi_records.h"
#include "libface/abi/result_set.h"

using namespace prask::libface;

namespace {

// Fills `out` for the hit, its spans taken from the set's span buffer from `first` on.
void fillHit(const ResultSet& set, const StoredHit& stored, size_t first, Hit& out) {
    const auto* line = reinterpret_cast<const uint8_t*>(stored.line.data());
    out.path = reinterpret_cast<const uint8_t*>(stored.path.data());
    out.path_len = stored.path.size();
    out.line_number = stored.number;
    out.line = line;
    out.line_len = stored.line.size();
    out.spans = set.spans.data() + first;
    out.span_count = stored.spanCount;
    out.is_context = stored.is_context ? 1 : 0;
}

// Appends the hit's spans to the set's span buffer (which has room).
void appendSpans(ResultSet& set, const StoredHit& stored) {
    const auto* line = reinterpret_cast<const uint8_t*>(stored.line.data());
    for (uint64_t i = 0; i < stored.spanCount; ++i) {
        const ByteSpan span = set.cursor.kept.spans[stored.firstSpan + i];
        set.spans.push_back({line + span.start, span.end - span.start, span.start, span.end});
    }
}

// Makes room for `count` spans; false when that fails.
bool reserveSpans(ResultSet& set, uint64_t count) {
    set.spans.clear();
    try {
        set.spans.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int abiResultsNext(ResultSet* set, Hit* out) noexcept {
    if (set == nullptr || out == nullptr) return kAbiInvalid;
    ResultCursor& cursor = set->cursor;
    if (cursor.position >= cursor.kept.hits.size()) return 0;
    const StoredHit& stored = cursor.kept.hits[cursor.position++];
    if (!reserveSpans(*set, stored.spanCount)) return kAbiError;
    appendSpans(*set, stored);
    fillHit(*set, stored, 0, *out);
    return 1;
}

extern "C" int abiResultsNextBatch(ResultSet* set, Hit* out, size_t max, size_t* n_out) noexcept {
    if (set == nullptr || n_out == nullptr) return kAbiInvalid;
    *n_out = 0;
    if (max == 0) return 0;
    if (set == nullptr || out == nullptr) return kAbiInvalid;
    ResultCursor& cursor = set->cursor;
    // The hits taken are the next ones in the cursor: nothing is sized by
    // `max`, which may be far more than the set holds.
    const uint64_t begin = cursor.position;
    const uint64_t taken = std::min<uint64_t>(max, cursor.kept.hits.size() - begin);
    if (taken == 0) return 0;
    cursor.position += taken;
    uint64_t spanCount = 0;
    for (uint64_t i = begin; i < begin + taken; ++i) spanCount += cursor.kept.hits[i].spanCount;
    if (!reserveSpans(*set, spanCount)) return kAbiError;
    for (uint64_t i = 0; i < taken; ++i) {
        const StoredHit& stored = cursor.kept.hits[begin + i];
        const size_t first = set->spans.size();
        appendSpans(*set, stored);
        fillHit(*set, stored, first, out[i]);
    }
    *n_out = taken;
    return 1;
}

extern "C" int abiResultsStatus(ResultSet* set) noexcept {
    if (set == nullptr) return kAbiInvalid;
    return set->cursor.status ? 1 : 0;
}

extern "C" void abiResultsFree(ResultSet* set) noexcept { delete set; }
