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

// Appends the spans of the reader's hit to the set's span buffer (which has room).
void appendSpans(ResultSet& set, const KeptHits::Reader& reader) {
    const auto* line = reinterpret_cast<const uint8_t*>(reader.hit()->line.data());
    const LineSpans spans = reader.block().reported(*reader.hit()).spans;
    for (uint64_t i = 0; i < spans.size(); ++i) {
        const ByteSpan span = spans[i];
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
    KeptHits::Reader& next = set->cursor.next;
    const KeptHits::Reader taken = next;
    if (taken.hit() == nullptr) return 0;
    next.advance();
    if (!reserveSpans(*set, taken.hit()->spanCount)) return kAbiError;
    appendSpans(*set, taken);
    fillHit(*set, *taken.hit(), 0, *out);
    return 1;
}

extern "C" int abiResultsNextBatch(ResultSet* set, Hit* out, size_t max, size_t* n_out) noexcept {
    if (set == nullptr || n_out == nullptr) return kAbiInvalid;
    *n_out = 0;
    if (max == 0) return 0;
    if (out == nullptr) return kAbiInvalid;
    KeptHits::Reader& next = set->cursor.next;
    // The hits taken are counted first, so that their spans get room in one
    // growth; nothing is sized by `max`, which may be far more than the set
    // holds.
    const KeptHits::Reader first = next;
    size_t taken = 0;
    uint64_t spanCount = 0;
    for (; taken < max && next.hit() != nullptr; ++taken) {
        spanCount += next.hit()->spanCount;
        next.advance();
    }
    if (taken == 0) return 0;
    if (!reserveSpans(*set, spanCount)) return kAbiError;
    KeptHits::Reader reader = first;
    for (size_t i = 0; i < taken; ++i, reader.advance()) {
        const size_t at = set->spans.size();
        appendSpans(*set, reader);
        fillHit(*set, *reader.hit(), at, out[i]);
    }
    *n_out = taken;
    return 1;
}

extern "C" int abiResultsStatus(ResultSet* set) noexcept {
    if (set == nullptr) return kAbiInvalid;
    return set->cursor.status ? 1 : 0;
}

extern "C" void abiResultsFree(ResultSet* set) noexcept { delete set; }
