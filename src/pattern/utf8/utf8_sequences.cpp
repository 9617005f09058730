#include "pattern/utf8/utf8_sequences.h"

#include <cstdlib>

#include "pattern/forms/code_point_range.h"

namespace prask {
namespace {

void pushPending(Utf8Sequences& sequences, uint32_t first, uint32_t last) {
    // The bound in the header makes this unreachable; writing past the stack would be worse than stopping.
    if (sequences.count == sequences.stack.size()) std::abort();
    sequences.stack[sequences.count++] = {first, last};
}

// Cuts [first, last] so that its two ends encode to the same length and differ only in bytes whose ranges span
// every continuation byte below the first differing one. The upper piece goes on the stack; `last` shrinks to
// the lower piece. Returns false when nothing needed cutting.
bool splitOnce(Utf8Sequences& sequences, uint32_t first, uint32_t& last) {
    for (uint32_t limit : {0x7Fu, 0x7FFu, 0xFFFFu}) {
        if (first <= limit && limit < last) {
            pushPending(sequences, limit + 1, last);
            last = limit;
            return true;
        }
    }
    if (last < 0x80) return false;
    for (uint32_t n = 1; n <= 3; ++n) {
        const uint32_t m = (1u << (6 * n)) - 1;
        if ((first & ~m) == (last & ~m)) continue;
        if ((first & m) != 0) {
            pushPending(sequences, (first | m) + 1, last);
            last = first | m;
            return true;
        }
        if ((last & m) != m) {
            pushPending(sequences, last & ~m, last);
            last = (last & ~m) - 1;
            return true;
        }
    }
    return false;
}

}  // namespace

size_t encodeUtf8(uint32_t cp, uint8_t out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

void pushUtf8Range(Utf8Sequences& sequences, uint32_t first, uint32_t last) {
    if (last > kMaxCodePoint) last = kMaxCodePoint;
    if (first > last) return;
    pushPending(sequences, first, last);
}

std::optional<Utf8Sequence> nextUtf8Sequence(Utf8Sequences& sequences) {
    while (sequences.count > 0) {
        const auto [first, popped_last] = sequences.stack[--sequences.count];
        uint32_t last = popped_last;
        for (;;) {
            if (first < 0xE000 && last > 0xD7FF) {
                // Surrogates are never encoded: the part above the gap waits on the stack.
                pushPending(sequences, 0xE000, last);
                last = 0xD7FF;
                continue;
            }
            if (first > last) break;
            if (splitOnce(sequences, first, last)) continue;
            Utf8Sequence sequence;
            uint8_t lo[4] = {};
            uint8_t hi[4] = {};
            sequence.length = static_cast<uint8_t>(encodeUtf8(first, lo));
            encodeUtf8(last, hi);
            for (size_t i = 0; i < sequence.length; ++i) {
                sequence.ranges[2 * i] = lo[i];
                sequence.ranges[2 * i + 1] = hi[i];
            }
            return sequence;
        }
    }
    return std::nullopt;
}

}  // namespace prask
