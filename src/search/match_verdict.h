// The answer of a line matcher that may be unable to decide.
#pragma once

namespace prask {

// decided = false: this engine has no answer and the next engine of the
// cascade must be asked; matched is then false.
struct MatchVerdict {
    bool matched = false;
    bool decided = false;
    friend constexpr bool operator==(const MatchVerdict&, const MatchVerdict&) = default;
};

inline constexpr MatchVerdict kMatched{true, true};
inline constexpr MatchVerdict kNotMatched{false, true};
inline constexpr MatchVerdict kUndecided{false, false};

}  // namespace prask
