// Byte helpers shared by every subsystem. Paths, bodies, patterns and texts are
// byte strings (std::string_view), never NUL-terminated except at system-call
// boundaries, and are classified here by byte value (never by <cctype>, which
// depends on the locale and is undefined for negative chars).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

constexpr uint8_t byteAt(std::string_view text, size_t index) {
    return static_cast<uint8_t>(text[index]);
}

constexpr bool isAsciiDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool isAsciiUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool isAsciiLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool isAsciiAlpha(uint8_t b) { return isAsciiUpper(b) || isAsciiLower(b); }
// A word byte: an ASCII letter, an ASCII digit or '_'.
constexpr bool isWordByte(uint8_t b) { return isAsciiAlpha(b) || isAsciiDigit(b) || b == '_'; }
// A blank: SPACE or TAB.
constexpr bool isBlank(uint8_t b) { return b == ' ' || b == '\t'; }

constexpr uint8_t asciiLower(uint8_t b) { return isAsciiUpper(b) ? static_cast<uint8_t>(b + 32) : b; }
constexpr uint8_t asciiUpper(uint8_t b) { return isAsciiLower(b) ? static_cast<uint8_t>(b - 32) : b; }

// Equal bytes, with only 'A'-'Z' folded to 'a'-'z'.
constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(byteAt(a, i)) != asciiLower(byteAt(b, i))) return false;
    }
    return true;
}

// Trims SPACE and TAB from both ends.
constexpr std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(byteAt(text, 0))) text.remove_prefix(1);
    while (!text.empty() && isBlank(byteAt(text, text.size() - 1))) text.remove_suffix(1);
    return text;
}

// An unsigned decimal number of digits with single '_' between two digits
// ("1_000"); no sign, no blanks. Absent when the text is empty, holds any
// other byte, or exceeds `max`.
constexpr std::optional<uint64_t> parseDecimalDigits(std::string_view text, uint64_t max = UINT64_MAX) {
    if (text.empty()) return std::nullopt;
    uint64_t result = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t b = byteAt(text, i);
        if (b == '_') {
            if (i == 0 || i + 1 == text.size() || !isAsciiDigit(byteAt(text, i - 1)) ||
                !isAsciiDigit(byteAt(text, i + 1))) {
                return std::nullopt;
            }
            continue;
        }
        if (!isAsciiDigit(b)) return std::nullopt;
        uint64_t digit = b - '0';
        if (result > (max - digit) / 10) return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

}  // namespace prask
