#include "pattern/unicode/char_name.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "pattern/unicode/unicode_data.h"

namespace prask {
namespace {

using unicode_data::kNameBlob;
using unicode_data::kNameCodePoints;
using unicode_data::kNameGroupOffsets;
using unicode_data::kNameGroupSize;

// Lengths in the blob are stored plus 32, which keeps every byte printable.
constexpr uint8_t kLengthBias = 32;

size_t blobLength(size_t pos) { return byteAt(kNameBlob, pos) - kLengthBias; }

// The first name of a group, stored whole.
std::string_view groupHead(size_t group) {
    const size_t pos = kNameGroupOffsets[group];
    return kNameBlob.substr(pos + 1, blobLength(pos));
}

std::optional<uint32_t> findListedName(std::string_view name) {
    // The last group whose head is not greater than the name: the only group that can hold it.
    size_t lo = 0;
    size_t hi = kNameGroupOffsets.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (groupHead(mid) <= name) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) return std::nullopt;
    const size_t group = lo - 1;

    // Decode the group name by name; each shares a prefix with the one before.
    std::array<char, kMaxCharNameLength> current;
    size_t pos = kNameGroupOffsets[group];
    size_t length = blobLength(pos);
    kNameBlob.copy(current.data(), length, pos + 1);
    pos += 1 + length;
    const size_t first_index = group * kNameGroupSize;
    const size_t end_index = std::min(first_index + kNameGroupSize, kNameCodePoints.size());
    for (size_t index = first_index;; ++index) {
        const std::string_view decoded(current.data(), length);
        if (decoded == name) return kNameCodePoints[index];
        // Names are sorted: once past the name, it is not listed.
        if (decoded > name || index + 1 == end_index) return std::nullopt;
        const size_t shared = blobLength(pos);
        const size_t rest = blobLength(pos + 1);
        kNameBlob.copy(current.data() + shared, rest, pos + 2);
        length = shared + rest;
        pos += 2 + rest;
    }
}

constexpr int hexDigitValue(uint8_t b) {
    if (isAsciiDigit(b)) return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// PREFIX followed by the code point in hexadecimal: at least 4 bytes, no leading '0' beyond 4 bytes, '_' allowed
// between digits but not at either end.
std::optional<uint32_t> findAlgorithmicName(std::string_view name) {
    for (const auto& row : unicode_data::kAlgorithmicNames) {
        if (!name.starts_with(row.prefix)) continue;
        const std::string_view digits = name.substr(row.prefix.size());
        if (digits.size() < 4) continue;
        if (digits.size() > 4 && digits.front() == '0') continue;
        if (digits.front() == '_' || digits.back() == '_') continue;
        uint32_t value = 0;
        bool ok = true;
        for (size_t i = 0; i < digits.size() && ok; ++i) {
            const uint8_t b = byteAt(digits, i);
            if (b == '_') continue;
            const int digit = hexDigitValue(b);
            // Past 0x10FFFF no row can hold the value; stopping there also keeps the sum from overflowing.
            ok = digit >= 0 && value <= kMaxCodePoint;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        if (ok && value >= row.first && value <= row.last) return value;
    }
    return std::nullopt;
}

constexpr std::string_view kHangulPrefix = "HANGUL SYLLABLE ";
constexpr uint32_t kHangulFirst = 0xAC00;
constexpr std::array<std::string_view, 19> kHangulLeading{"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                                          "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
constexpr std::array<std::string_view, 21> kHangulVowels{"A", "AE", "YA", "YAE", "EO", "E",  "YEO",
                                                         "YE", "O", "WA", "WAE", "OE", "YO", "U",
                                                         "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
constexpr std::array<std::string_view, 28> kHangulTrailing{"",  "G",  "GG", "GS", "N",  "NJ", "NH",
                                                           "D", "L",  "LG", "LM", "LB", "LS", "LT",
                                                           "LP", "LH", "M", "B",  "BS", "S",  "SS",
                                                           "NG", "J", "C",  "K",  "T",  "P",  "H"};

// The name of a syllable is its leading consonant, vowel and trailing consonant by their short names. Parts can
// be empty and share letters ("GAG" is G + A + G), so every split is tried: each leading part that fits, each
// vowel after it, and what is left must be a trailing part exactly.
std::optional<uint32_t> findHangulSyllable(std::string_view name) {
    if (name.size() <= 15 || !name.starts_with(kHangulPrefix)) return std::nullopt;
    const std::string_view syllable = name.substr(kHangulPrefix.size());
    for (size_t l = 0; l < kHangulLeading.size(); ++l) {
        if (!syllable.starts_with(kHangulLeading[l])) continue;
        const std::string_view after_leading = syllable.substr(kHangulLeading[l].size());
        for (size_t v = 0; v < kHangulVowels.size(); ++v) {
            if (!after_leading.starts_with(kHangulVowels[v])) continue;
            const std::string_view rest = after_leading.substr(kHangulVowels[v].size());
            for (size_t t = 0; t < kHangulTrailing.size(); ++t) {
                if (rest == kHangulTrailing[t]) return kHangulFirst + 588 * l + 28 * v + t;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint32_t> lookupCharName(std::string_view name) {
    if (name.empty() || name.size() > kMaxCharNameLength) return std::nullopt;
    std::array<char, kMaxCharNameLength> upper;
    for (size_t i = 0; i < name.size(); ++i) upper[i] = static_cast<char>(asciiUpper(byteAt(name, i)));
    const std::string_view key(upper.data(), name.size());
    if (auto cp = findListedName(key)) return cp;
    if (auto cp = findAlgorithmicName(key)) return cp;
    return findHangulSyllable(key);
}

}  // namespace prask
