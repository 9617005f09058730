#include "pattern/prefilter/class_run_record.h"

#include <algorithm>

namespace prask {

ClassRunRecord makeClassRunRecord(const ByteSet& bytes, std::span<const CodePointRange> ranges, bool byte_exact,
                                  uint32_t min_len) {
    ClassRunRecord record;
    record.bytes = bytes;
    record.byte_exact = byte_exact;
    record.min_len = min_len;
    record.no_newline = !bytes.contains('\n');
    record.present = true;

    bool touches_surrogates =
        std::ranges::any_of(ranges, [](const CodePointRange& r) { return r.lo < 0xE000 && r.hi >= 0xD800; });
    if (!touches_surrogates) record.code_point_ranges.assign(ranges.begin(), ranges.end());
    // Two-byte characters are looked up here even when the ranges are dropped,
    // or the scan would take them for non-members.
    for (const CodePointRange& r : ranges) {
        for (uint32_t cp = std::max<uint32_t>(r.lo, 0x80); cp <= std::min<uint32_t>(r.hi, 0x7FF); ++cp) {
            record.two_byte_map[cp >> 6] |= uint64_t{1} << (cp & 63);
        }
    }

    // Up to four maximal runs of member bytes become range vectors.
    unsigned runs = 0;
    forEachByteRun(bytes, [&](uint8_t first, uint8_t last) {
        if (runs < 4) {
            record.vectors[runs].fill(first);
            record.vectors[4 + runs].fill(last);
        }
        ++runs;
        return true;
    });
    if (runs <= 4) {
        record.range_count = static_cast<uint8_t>(runs);
        return record;
    }
    record.vectors = {};
    record.nibble_mode = true;
    record.range_count = 4;
    for (unsigned b = 0; b < 256; ++b) {
        if (!bytes.contains(static_cast<uint8_t>(b))) continue;
        record.vectors[b < 0x80 ? 0 : 1][b & 15] |= static_cast<uint8_t>(1u << ((b >> 4) & 7));
    }
    return record;
}

}  // namespace prask
