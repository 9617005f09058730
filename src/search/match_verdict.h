// The answer of a line matcher that may be unable to decide.
#pragma once

#include <cstdint>

namespace prask {

struct MatchVerdict {
    uint8_t matched = 0;
    uint8_t decided = 1;  // 0: the next engine must answer
    friend constexpr bool operator==(const MatchVerdict&, const MatchVerdict&) = default;
};

inline constexpr MatchVerdict kMatched{1, 1};
inline constexpr MatchVerdict kNotMatched{0, 1};
inline constexpr MatchVerdict kUndecided{0, 0};

constexpr MatchVerdict decided(bool matched) { return {static_cast<uint8_t>(matched), 1}; }

}  // namespace prask
