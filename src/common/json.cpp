/*
 * Appends JSON strings and numbers to a caller's std::string. Strings are escaped either byte by
 * byte or by copying the runs between the escapes that an SSE2 scan finds. appendJsonText first
 * checks for valid UTF-8 and repairs the text where needed, then hands it to the fast writer; the
 * string writers themselves pass bytes of 0x80 and above through unchanged. The functions
 * returning Error report a failed allocation as OutOfMemory, while the void ones let
 * std::bad_alloc through.
 */
#include "common/json.h"

#include <emmintrin.h>

#include <array>
#include <charconv>
#include <new>

#include "common/utf8.h"

namespace prask {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The escape of one byte into out (at most 6 bytes); returns its length, 0 when
// the byte is written as itself.
size_t escapeByte(uint8_t b, char* out) {
    char letter = 0;
    switch (b) {
        case 0x08: letter = 'b'; break;
        case 0x09: letter = 't'; break;
        case 0x0A: letter = 'n'; break;
        case 0x0C: letter = 'f'; break;
        case 0x0D: letter = 'r'; break;
        case '"': letter = '"'; break;
        case '\\': letter = '\\'; break;
        default:
            if (b >= 0x20) return 0;
            out[0] = '\\';
            out[1] = 'u';
            out[2] = '0';
            out[3] = '0';
            out[4] = kHexDigits[b >> 4];
            out[5] = kHexDigits[b & 0xF];
            return 6;
    }
    out[0] = '\\';
    out[1] = letter;
    return 2;
}

// Must name the same bytes as escapeByte and the vector test in findEscape; a byte flagged here
// that escapeByte returns 0 for would vanish from the output.
bool needsEscape(uint8_t b) { return b < 0x20 || b == '"' || b == '\\'; }

// Index of the first byte at or after `from` that needs an escape, or size.
size_t findEscape(std::string_view bytes, size_t from) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = from;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    // The size is unsigned, so `from` must not exceed it or the difference wraps.
    while (bytes.size() - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Unsigned "below 0x20": min(v, 0x1F) == v. A signed compare would
        // flag every byte of 0x80 and above.
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v);
        __m128i hit = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first
        // hit: a mask of 0b101000 gives i + 3.
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
        i += 16;
    }
    for (; i < bytes.size(); ++i) {
        if (needsEscape(data[i])) return i;
    }
    return bytes.size();
}

// The offset of the first byte at or after `from` where no valid sequence
// starts, or the size. ASCII runs are passed 16 bytes at a time.
size_t findInvalidUtf8(std::string_view text, size_t from) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = from;
    while (i < text.size()) {
        // A zero mask means that no byte of the block has its top bit set. Otherwise one sequence
        // is stepped over below and the block test is tried again from there.
        while (text.size() - i >= 16 &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))) == 0) {
            i += 16;
        }
        // An ASCII run can end exactly at the end of the text, where no sequence is left to
        // measure.
        if (i == text.size()) break;
        const size_t length = utf8SequenceLength(text, i);
        // Zero has to leave the loop, since adding it would never advance.
        if (length == 0) return i;
        i += length;
    }
    return text.size();
}

}  // namespace

Error appendJsonString(std::string& out, std::string_view bytes) {
    try {
        out.push_back('"');
        for (char c : bytes) {
            char escaped[6];
            size_t n = escapeByte(static_cast<uint8_t>(c), escaped);
            if (n == 0) {
                out.push_back(c);
            } else {
                out.append(escaped, n);
            }
        }
        out.push_back('"');
    } catch (const std::bad_alloc&) {
        // What was appended before the failure stays in out.
        return Error::OutOfMemory;
    }
    return Error::None;
}

void appendJsonStringFast(std::string& out, std::string_view bytes) {
    // Room for the bytes and both quotes; text with escapes may still grow the string further.
    out.reserve(out.size() + bytes.size() + 2);
    out.push_back('"');
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t stop = findEscape(bytes, pos);
        out.append(bytes.data() + pos, stop - pos);
        if (stop == bytes.size()) break;
        char escaped[6];
        // findEscape stopped here, so escapeByte returns 2 or 6, not 0.
        out.append(escaped, escapeByte(static_cast<uint8_t>(bytes[stop]), escaped));
        pos = stop + 1;
    }
    out.push_back('"');
}

Error appendJsonUint(std::string& out, uint64_t value) {
    // Two digits for each number below 100, built at compile time: 7 is held as "07" at index 14.
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();
    // The largest 64-bit value has 20 digits, so the buffer, filled from its end, always suffices.
    char digits[20];
    size_t pos = sizeof digits;
    // Two digits a turn: 12345 writes "45", then "23", and leaves 1 for the single digit below.
    while (value >= 100) {
        size_t pair = static_cast<size_t>(value % 100) * 2;
        value /= 100;
        digits[--pos] = kPairs[pair + 1];
        digits[--pos] = kPairs[pair];
    }
    if (value >= 10) {
        digits[--pos] = kPairs[value * 2 + 1];
        digits[--pos] = kPairs[value * 2];
    } else {
        digits[--pos] = static_cast<char>('0' + value);
    }
    try {
        out.append(digits + pos, sizeof digits - pos);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

bool isValidUtf8(std::string_view text) { return findInvalidUtf8(text, 0) == text.size(); }

void appendJsonText(std::string& out, std::string_view text) {
    size_t bad = findInvalidUtf8(text, 0);
    if (bad == text.size()) {
        appendJsonStringFast(out, text);
        return;
    }
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string repaired;
    // Each replacement adds two bytes net, so eight of them fit before the string must grow.
    repaired.reserve(text.size() + 16);
    size_t at = 0;
    while (bad < text.size()) {
        repaired.append(text.substr(at, bad - at));
        repaired.append(kReplacement);
        // Skips just the one bad byte, so a valid character right behind it is kept: "a", 0xFF,
        // "b" becomes "a", U+FFFD, "b".
        at = bad + 1;
        bad = findInvalidUtf8(text, at);
    }
    repaired.append(text.substr(at));
    appendJsonStringFast(out, repaired);
}

Error appendJsonFloat(std::string& out, double value) {
    char digits[400];
    // Fixed notation with precision 0 rounds to a whole number without a point: 1234.7 gives
    // "1235". The largest double needs 309 digits and a sign, which fits in the buffer.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 0);
    if (error != std::errc()) return Error::Unexpected;
    try {
        out.append(digits, end);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

}  // namespace prask
