/*
 * Tells whether a buffer holds a run of min_len class members and finds where such a run lies,
 * testing up to 64 bytes at a time. Vector compares turn bytes into bit masks, and run lengths are
 * then read off the masks, with the part of a run at a block's end carried into the next.
 * matchClassRun and findClassRun use masks where a byte is a character of its own and hand other
 * stretches to stepClassRunUtf8, which decodes one character at a time and updates the same
 * running length.
 */
#include "search/class_run.h"

#include <tmmintrin.h>

#include <algorithm>
#include <bit>

#include "common/bytes.h"
#include "common/utf8.h"
#include "search/simd_bytes.h"

namespace prask {
namespace {

// An aligned load: the record has to keep its vectors on 16-byte boundaries.
__m128i loadVector(const std::array<uint8_t, 16>& v) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v.data()));
}

// 0xFF in every lane whose byte belongs to the class.
__m128i memberLanes(const ClassRunRecord& record, __m128i v) {
    if (!record.nibble_mode) {
        __m128i members = _mm_setzero_si128();
        for (unsigned i = 0; i < record.range_count; ++i) {
            __m128i lo = loadVector(record.vectors[i]);
            __m128i hi = loadVector(record.vectors[4 + i]);
            // SSE has no unsigned byte compare, so v >= lo is tested as max(v, lo) == v. Lows
            // stand in vectors 0 to 3 and highs from 4 on, which caps range_count at 4.
            __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v), _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v));
            members = _mm_or_si128(members, in);
        }
        return members;
    }
    // Byte shuffles give 0 for an index with its top bit set, so each table only
    // answers for its own half of the byte values.
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    const __m128i top_bit = _mm_set1_epi8(static_cast<char>(0x80));
    // The low nibble picks a table entry and the high nibble a bit in it. For 0x41 index_low is
    // 0x01 while index_high is 0x81 and gives 0; high nibble 4 then tests the bit of value 16 in
    // vectors[0][1]. For 0xC3 the roles swap and entry 3 of vectors[1] is tested.
    __m128i index_low = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0x8F)));
    __m128i index_high = _mm_or_si128(_mm_and_si128(v, low_nibble), _mm_andnot_si128(v, top_bit));
    __m128i entry = _mm_or_si128(_mm_shuffle_epi8(loadVector(record.vectors[0]), index_low),
                                 _mm_shuffle_epi8(loadVector(record.vectors[1]), index_high));
    const __m128i bit_of = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 1, 2, 4, 8, 16, 32, 64,
                                         static_cast<char>(128));
    __m128i bit = _mm_shuffle_epi8(bit_of, _mm_and_si128(_mm_srli_epi16(v, 4), low_nibble));
    __m128i absent = _mm_cmpeq_epi8(_mm_and_si128(entry, bit), _mm_setzero_si128());
    return _mm_xor_si128(absent, _mm_set1_epi8(static_cast<char>(0xFF)));
}

uint32_t memberMask16(const ClassRunRecord& record, const char* p) {
    return simd::movemask(memberLanes(record, simd::load16(p)));
}

bool allAscii64(const char* p) {
    __m128i any = _mm_or_si128(_mm_or_si128(simd::load16(p), simd::load16(p + 16)),
                               _mm_or_si128(simd::load16(p + 32), simd::load16(p + 48)));
    return simd::movemask(any) == 0;
}

bool hasHighByte(std::string_view buffer) {
    const char* p = buffer.data();
    uint64_t size = buffer.size();
    uint64_t i = 0;
    for (; i + 16 <= size; i += 16) {
        if (simd::movemask(simd::load16(p + i)) != 0) return true;
    }
    for (; i < size; ++i) {
        if (static_cast<uint8_t>(p[i]) >= 0x80) return true;
    }
    return false;
}

// A run of m consecutive set bits anywhere in the mask (m >= 1): AND the mask
// with itself shifted, doubling the covered length each time.
bool hasRunOf(uint64_t mask, uint64_t m) {
    // For m = 5 the covered length goes 1, 2, 4, 5: the last shift is cut to 1 so that no longer
    // run is demanded.
    uint64_t length = 1;
    while (length < m && mask != 0) {
        uint64_t shift = std::min(length, m - length);
        mask &= mask >> shift;
        length += shift;
    }
    return mask != 0;
}

// One block of `width` bytes (64, 16 or 1), all of them single characters,
// with the run carried in from before. True when a run of m is complete.
bool runThroughBlock(uint64_t mask, unsigned width, uint64_t m, uint64_t& carried) {
    uint64_t full = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    if (mask == full) {
        carried += width;
        return carried >= m;
    }
    // With width 16, mask 0xE007, m = 5 and 1 carried in, the low 3 bits make only 4, no run of 5
    // lies inside, and the 3 top bits become the new carried value.
    uint64_t leading = std::countr_one(mask);
    if (carried + leading >= m) return true;
    if (m <= width && hasRunOf(mask, m)) return true;
    carried = std::countl_one(mask << (64 - width));
    return false;
}

uint64_t memberMask64(const ClassRunRecord& record, const char* p) {
    return uint64_t{memberMask16(record, p)} | (uint64_t{memberMask16(record, p + 16)} << 16) |
           (uint64_t{memberMask16(record, p + 32)} << 32) | (uint64_t{memberMask16(record, p + 48)} << 48);
}

}  // namespace

ClassMask maskClassBytes64(const ClassRunRecord& record, const char* bytes, uint64_t count) {
    if (count >= 64) return {memberMask64(record, bytes), 64};
    uint64_t mask = 0;
    uint64_t i = 0;
    // Below 64 bytes only whole 16-byte pieces are loaded and the rest is tested singly, so
    // nothing past count is read.
    for (; i + 16 <= count; i += 16) mask |= uint64_t{memberMask16(record, bytes + i)} << i;
    for (; i < count; ++i) {
        if (record.bytes.contains(static_cast<uint8_t>(bytes[i]))) mask |= uint64_t{1} << i;
    }
    return {mask, count};
}

uint64_t stepClassRunUtf8(const ClassRunRecord& record, std::string_view text, uint64_t position, uint64_t& run) {
    uint8_t lead = byteAt(text, position);
    if (lead < 0x80) {
        run = record.bytes.contains(lead) ? run + 1 : 0;
        return position + 1;
    }
    const uint8_t length = utf8SequenceLength(text, position);
    if (length == 0) {
        run = 0;
        return position + 1;
    }
    if (length == 2) {
        uint8_t second = byteAt(text, position + 1);
        // One entry per lead byte, one bit per continuation byte: 0xC3 0xA9 tests bit 41 of entry
        // 3.
        bool member = (record.two_byte_map[lead - 0xC0] >> (second - 0x80)) & 1;
        run = member ? run + 1 : 0;
        return position + 2;
    }
    uint32_t cp = length == 3 ? lead & 0x0F : lead & 0x07;
    for (uint64_t k = 1; k < length; ++k) cp = (cp << 6) | (byteAt(text, position + k) & 0x3F);
    run = !record.code_point_ranges.empty() && rangesContain(record.code_point_ranges, cp) ? run + 1 : 0;
    return position + length;
}

ClassRunResult matchClassRun(const ClassRunRecord& record, std::string_view buffer) {
    uint64_t m = record.min_len;
    if (m == 0) return ClassRunResult::Match;
    const char* b = buffer.data();
    uint64_t size = buffer.size();

    // Byte pass: every byte is one character; for a UTF-8 class only its ASCII
    // members count, which can only make runs shorter.
    uint64_t carried = 0;
    uint64_t p = 0;
    for (; p + 64 <= size; p += 64) {
        if (runThroughBlock(memberMask64(record, b + p), 64, m, carried)) return ClassRunResult::Match;
    }
    for (; p + 16 <= size; p += 16) {
        if (runThroughBlock(memberMask16(record, b + p), 16, m, carried)) return ClassRunResult::Match;
    }
    for (; p < size; ++p) {
        carried = record.bytes.contains(static_cast<uint8_t>(b[p])) ? carried + 1 : 0;
        if (carried >= m) return ClassRunResult::Match;
    }
    // The byte pass was exact if bytes are characters or no byte is above 0x7F. Otherwise
    // non-ASCII members may have been missed, and without ranges to decode against the answer
    // stays open.
    if (record.byte_exact || !hasHighByte(buffer)) return ClassRunResult::NoMatch;
    if (record.code_point_ranges.empty()) return ClassRunResult::Undecided;

    // Character pass: pure ASCII 64-byte blocks stay on masks; other stretches
    // up to the next 64-byte boundary are decoded.
    uint64_t run = 0;
    p = 0;
    while (p < size) {
        if (p % 64 == 0 && p + 64 <= size && allAscii64(b + p)) {
            if (runThroughBlock(memberMask64(record, b + p), 64, m, run)) return ClassRunResult::Match;
            p += 64;
            continue;
        }
        // A character may straddle a 64-byte boundary and leave p past it; decoding then lasts
        // until the next multiple, 65 giving 128, where masks can take over again.
        uint64_t boundary = (p / 64 + 1) * 64;
        while (p < size && p < boundary) {
            p = stepClassRunUtf8(record, buffer, p, run);
            if (run >= m) return ClassRunResult::Match;
        }
    }
    return ClassRunResult::NoMatch;
}

namespace {

// The finder's open run: its length in characters and where it began.
struct OpenRun {
    uint64_t length = 0;
    uint64_t start = 0;
};

// Runs a chunk whose bytes are all single characters (base: its offset).
// Returns a span when a run reaches `most`, or ends inside the chunk after
// reaching `least`.
std::optional<MatchSpan> runThroughChunk(ClassMask chunk, uint64_t base, uint64_t least, uint64_t most,
                                         OpenRun& run) {
    uint64_t bit = 0;
    while (bit < chunk.covered) {
        if (run.length == 0) {
            uint64_t ahead = chunk.mask & (~uint64_t{0} << bit);
            if (ahead == 0) return std::nullopt;
            bit = std::countr_zero(ahead);
            run.start = base + bit;
        }
        uint64_t ones = std::min<uint64_t>(std::countr_one(chunk.mask >> bit), chunk.covered - bit);
        // Bytes are characters here, so the missing count is also the distance to the end: with 3
        // carried in and most = 5, the run ends 2 bytes into the chunk.
        if (run.length + ones >= most) return MatchSpan{run.start, base + bit + (most - run.length)};
        run.length += ones;
        bit += ones;
        // A run touching the chunk's edge stays open, as the next chunk may extend it.
        if (bit >= chunk.covered) break;
        if (run.length >= least) return MatchSpan{run.start, base + bit};
        run.length = 0;
        ++bit;
    }
    return std::nullopt;
}

}  // namespace

std::optional<MatchSpan> findClassRun(const ClassRunRecord& record, std::string_view text, uint64_t start,
                                      uint64_t end) {
    end = std::min<uint64_t>(end, text.size());
    if (start >= end) return std::nullopt;
    text = text.substr(0, end);
    // An empty run is never reported, even when min_len is 0.
    uint64_t least = std::max<uint32_t>(record.min_len, 1);
    // A lazy run stops as soon as it is long enough. For an unbounded one UINT64_MAX is a length
    // no text reaches.
    uint64_t most = record.lazy ? least : record.max_count == kUnboundedRun ? UINT64_MAX : record.max_count;
    most = std::max(most, least);
    const char* t = text.data();
    OpenRun run;
    uint64_t p = start;
    while (p < end) {
        // Chunks are counted from start, not from the text's beginning. The run carries over
        // between masks and decoding because both count characters.
        bool ascii_chunk = record.byte_exact || ((p - start) % 64 == 0 && p + 64 <= end && allAscii64(t + p));
        if (ascii_chunk) {
            ClassMask chunk = maskClassBytes64(record, t + p, end - p);
            if (std::optional<MatchSpan> span = runThroughChunk(chunk, p, least, most, run)) return span;
            p += chunk.covered;
            continue;
        }
        uint64_t boundary = start + ((p - start) / 64 + 1) * 64;
        while (p < end && p < boundary) {
            uint64_t before = run.length;
            uint64_t at = p;
            p = stepClassRunUtf8(record, text, p, run.length);
            // A member makes the length grow; anything else resets it to 0, so before holds the
            // length of the run that ended at this character.
            if (run.length > before) {
                if (before == 0) run.start = at;
                if (run.length == most) return MatchSpan{run.start, p};
            } else if (before >= least) {
                return MatchSpan{run.start, at};
            }
        }
    }
    // A run still open at the end of the window ends there.
    if (run.length >= least) return MatchSpan{run.start, end};
    return std::nullopt;
}

}  // namespace prask
