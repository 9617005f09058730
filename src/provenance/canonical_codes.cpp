/*
 * Turns a table of code lengths into prefix codes by sorting the present symbols and counting
 * upwards, after rejecting tables that form no complete code.
 */
#include "provenance/canonical_codes.h"

#include <algorithm>
#include <vector>

namespace prask {

Result<CanonicalCodes> buildCanonicalCodes(std::span<const uint8_t, kCodexSymbols> lengths) {
    CanonicalCodes out;
    std::vector<uint16_t> present;
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        if (lengths[s] > kMaxCodeLength) return fail(Error::Corrupt);
        out.code_lengths[s] = lengths[s];
        if (lengths[s] != 0) present.push_back(static_cast<uint16_t>(s));
    }
    if (present.empty()) return fail(Error::Corrupt);
    // Symbols were pushed in ascending order, and a stable sort keeps that order among equal
    // lengths.
    std::stable_sort(present.begin(), present.end(),
                     [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });

    // A lone symbol can never reach the full sum: length 1 gives 2^62, not 2^63.
    if (present.size() > 1) {
        // Kraft sum scaled by 2^63. 257 terms of at most 2^62 fit in 128 bits,
        // so an over-full code cannot wrap around to look complete.
        unsigned __int128 kraft = 0;
        for (uint16_t s : present) kraft += static_cast<unsigned __int128>(1) << (kMaxCodeLength - lengths[s]);
        if (kraft != static_cast<unsigned __int128>(1) << kMaxCodeLength) return fail(Error::Corrupt);
    }

    uint64_t code = 0;
    for (size_t i = 0; i < present.size(); ++i) {
        // Lengths 1, 2, 2 give 0, then (0 + 1) << 1 = 2, then 3. Sorting keeps the shift from
        // going negative.
        if (i > 0) code = (code + 1) << (lengths[present[i]] - lengths[present[i - 1]]);
        out.codes[present[i]] = code;
    }
    return out;
}

}  // namespace prask
