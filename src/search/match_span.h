// A match as half-open byte offsets [start, end) into the searched text.
#pragma once

#include <cstdint>

namespace prask {

struct MatchSpan {
    uint64_t start = 0;
    uint64_t end = 0;
    friend constexpr bool operator==(const MatchSpan&, const MatchSpan&) = default;
};

}  // namespace prask
