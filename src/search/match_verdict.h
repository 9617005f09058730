// The answer of a line matcher that may be unable to decide.
#pragma once

#include <cstdint>

namespace prask {

struct MatchVerdict {
    uint8_t matched = 0;
    uint8_t decided = 1;  // 0: the next engine must answer
    friend constexpr bool operator==(const MatchVerdict&, const MatchVerdict&) = default;
};

}  // namespace prask
