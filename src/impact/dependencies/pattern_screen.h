// Which of a fixed list of name patterns occur in a text. The dependency scan
// and the ripple build one screen over all their patterns (compiled with
// Unicode on and every other option off) and ask it per file or per line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

class PatternScreen {
public:
    virtual ~PatternScreen() = default;

    // Sets occurs[i] (sized to the pattern count) to whether pattern i matches somewhere in `text`;
    // false, without looking, for the patterns set in `skipped` (bit i mod 64 of word i / 64).
    virtual void whichOccur(std::string_view text, std::vector<bool>& occurs,
                            std::span<const uint64_t> skipped = {}) = 0;
};

using PatternScreenBuilder =
    std::function<Result<std::unique_ptr<PatternScreen>>(std::span<const std::string> patterns)>;

}  // namespace prask
