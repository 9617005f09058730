/*
 * Parses a count word in one pass after taking off its sign.
 */
#include "common/count_word.h"

namespace prask {

std::optional<uint64_t> parseCountWord(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty() || word.front() == '_' || word.back() == '_') return std::nullopt;
    uint64_t value = 0;
    for (char c : word) {
        if (c == '_') continue;
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 a digit
        // of 5 passes and 6 fails.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // The sign can be judged only now: -0 passes, -1 does not.
    if (negative && value != 0) return std::nullopt;
    return value;
}

}  // namespace prask
