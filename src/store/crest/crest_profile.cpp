// profileCrest: lanes 0-44 by byte tables in 128-bit vectors (eight u16 lanes
// a vector, six vectors a row), lanes 45-47 by a walk over decoded UTF-8.
#include <smmintrin.h>

#include <algorithm>
#include <optional>
#include <span>

#include "common/utf8.h"
#include "pattern/forms/code_point_range.h"
#include "pattern/unicode/unicode_property.h"
#include "store/crest/crest_record.h"

namespace prask::store {
namespace {

constexpr int kVectors = kCrestLanes / 8;
// Long inputs run as two interleaved halves: two dependency chains in flight.
constexpr size_t kTwoStreamFloor = 4096;
constexpr size_t kLeadBlock = 64;

struct alignas(16) LaneRows {
    // step: 1 where a byte counts one unit of the lane; keep: 0xFFFF where it
    // belongs to the lane. Lanes 45-47 keep nothing here.
    uint16_t step[256][kCrestLanes];
    uint16_t keep[256][kCrestLanes];
};

constexpr LaneRows makeLaneRows() {
    LaneRows rows{};
    for (int b = 0; b < 256; ++b) {
        for (int k = 0; k < kCrestBaseClasses; ++k) {
            const bool in = inBaseClass(static_cast<uint8_t>(b), k);
            const bool wide = in || b >= 0x80;
            rows.keep[b][k] = in ? 0xFFFF : 0;
            rows.step[b][k] = 1;
            rows.keep[b][15 + k] = wide ? 0xFFFF : 0;
            rows.step[b][15 + k] = 1;
            rows.keep[b][30 + k] = wide ? 0xFFFF : 0;
            rows.step[b][30 + k] = (b >= 0x80 && b <= 0xBF) ? 0 : 1;
        }
    }
    return rows;
}

constinit const LaneRows kLaneRows = makeLaneRows();

// A row's vectors in use: all six, or for text without a byte 0x80-0xFF only
// the first two (lanes 0-14), since there every widened lane equals its base.
template <int Vectors>
struct Stream {
    __m128i run[Vectors];
    __m128i best[Vectors];

    void clear() {
        for (int v = 0; v < Vectors; ++v) run[v] = best[v] = _mm_setzero_si128();
    }

    void feed(uint8_t b) {
        const auto* step = reinterpret_cast<const __m128i*>(kLaneRows.step[b]);
        const auto* keep = reinterpret_cast<const __m128i*>(kLaneRows.keep[b]);
        for (int v = 0; v < Vectors; ++v) {
            run[v] = _mm_and_si128(_mm_adds_epu16(run[v], _mm_load_si128(step + v)), _mm_load_si128(keep + v));
            best[v] = _mm_max_epu16(best[v], run[v]);
        }
    }
};

template <int Vectors>
void store(const __m128i (&values)[Vectors], CrestRecord& record) {
    alignas(16) uint16_t lanes[kCrestLanes] = {};
    for (int v = 0; v < Vectors; ++v) _mm_store_si128(reinterpret_cast<__m128i*>(lanes) + v, values[v]);
    std::copy_n(lanes, Vectors == kVectors ? kCrestByteLanes : kCrestBaseClasses, record.lanes.begin());
}

template <int Vectors>
void profileBytes(const uint8_t* bytes, size_t length, CrestRecord& record) {
    if (length < kTwoStreamFloor) {
        Stream<Vectors> s;
        s.clear();
        for (size_t i = 0; i < length; ++i) s.feed(bytes[i]);
        store(s.best, record);
        return;
    }
    const size_t half = length / 2;
    Stream<Vectors> a;
    Stream<Vectors> b;
    a.clear();
    b.clear();
    for (size_t i = 0; i < half; ++i) {
        a.feed(bytes[i]);
        b.feed(bytes[half + i]);
    }
    if (length % 2 != 0) b.feed(bytes[2 * half]);
    // The run that starts the second half, so a run across the seam counts whole.
    __m128i alive[Vectors];
    __m128i lead[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        alive[v] = _mm_set1_epi16(-1);
        lead[v] = _mm_setzero_si128();
    }
    for (size_t block = half; block < length; block += kLeadBlock) {
        const size_t end = std::min(length, block + kLeadBlock);
        for (size_t i = block; i < end; ++i) {
            const auto* step = reinterpret_cast<const __m128i*>(kLaneRows.step[bytes[i]]);
            const auto* keep = reinterpret_cast<const __m128i*>(kLaneRows.keep[bytes[i]]);
            for (int v = 0; v < Vectors; ++v) {
                alive[v] = _mm_and_si128(alive[v], _mm_load_si128(keep + v));
                lead[v] = _mm_adds_epu16(lead[v], _mm_and_si128(_mm_load_si128(step + v), alive[v]));
            }
        }
        __m128i any = _mm_setzero_si128();
        for (int v = 0; v < Vectors; ++v) any = _mm_or_si128(any, alive[v]);
        if (_mm_testz_si128(any, any)) break;
    }
    __m128i best[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        const __m128i seam = _mm_adds_epu16(a.run[v], lead[v]);
        best[v] = _mm_max_epu16(_mm_max_epu16(a.best[v], b.best[v]), seam);
    }
    store(best, record);
}

bool isAscii(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))) != 0) return false;
    }
    for (; i < length; ++i) {
        if (bytes[i] >= 0x80) return false;
    }
    return true;
}

// Text without a byte 0x80-0xFF: the widened lanes, counted in bytes or in
// characters, are the base lanes, and the code points with "Nd", "L" and
// "White_Space" are exactly the ASCII digits, letters and white space.
void copyAsciiLanes(CrestRecord& record) {
    for (int k = 0; k < kCrestBaseClasses; ++k) record.lanes[15 + k] = record.lanes[30 + k] = record.lanes[k];
    record.lanes[kLaneDigit] = record.lanes[0];
    record.lanes[kLaneLetter] = record.lanes[4];
    record.lanes[kLaneSpace] = record.lanes[6];
}

struct PropertyLists {
    std::span<const CodePointRange> digit;
    std::span<const CodePointRange> letter;
    std::span<const CodePointRange> space;
};

const PropertyLists& propertyLists() {
    static const PropertyLists lists{
        lookupUnicodeProperty("Nd").value_or(std::span<const CodePointRange>{}),
        lookupUnicodeProperty("L").value_or(std::span<const CodePointRange>{}),
        lookupUnicodeProperty("White_Space").value_or(std::span<const CodePointRange>{}),
    };
    return lists;
}

inline uint16_t grow(uint16_t run, bool in) { return in ? static_cast<uint16_t>(run == 0xFFFF ? run : run + 1) : 0; }

void profileCodePoints(std::string_view text, CrestRecord& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    const PropertyLists& lists = propertyLists();
    uint16_t run[3] = {0, 0, 0};
    uint16_t best[3] = {0, 0, 0};
    for (size_t p = 0; p < length;) {
        uint32_t c = bytes[p];
        size_t units = 1;
        if (c >= 0x80) {
            const std::optional<DecodedChar> decoded = decodeCharAt(text, p);
            if (!decoded) {
                run[0] = run[1] = run[2] = 0;
                ++p;
                continue;
            }
            c = decoded->code_point;
            units = decoded->length;
        }
        bool in[3];
        if (c < 0x80) {
            in[0] = c >= '0' && c <= '9';
            in[1] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            in[2] = (c >= 0x09 && c <= 0x0D) || c == 0x20;
        } else {
            in[0] = rangesContain(lists.digit, c);
            in[1] = rangesContain(lists.letter, c);
            in[2] = rangesContain(lists.space, c);
        }
        for (int i = 0; i < 3; ++i) {
            run[i] = grow(run[i], in[i]);
            best[i] = std::max(best[i], run[i]);
        }
        p += units;
    }
    record.lanes[kLaneDigit] = best[0];
    record.lanes[kLaneLetter] = best[1];
    record.lanes[kLaneSpace] = best[2];
}

}  // namespace

CrestRecord profileCrest(std::string_view bytes) {
    CrestRecord record;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (isAscii(data, bytes.size())) {
        profileBytes<2>(data, bytes.size(), record);
        copyAsciiLanes(record);
        return record;
    }
    profileBytes<kVectors>(data, bytes.size(), record);
    profileCodePoints(bytes, record);
    return record;
}

}  // namespace prask::store
