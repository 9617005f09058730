// The pattern screen of the impact scans: one muster over all their name
// patterns, so each text is scanned once for every name.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "impact/dependencies/pattern_screen.h"

namespace prask {

struct Muster;

// Compiles every pattern with Unicode on; the first pattern that fails to
// build fails the screen.
Result<std::unique_ptr<PatternScreen>> buildMusterScreen(std::span<const std::string> patterns);

// Screens for workers side by side: each list of patterns is compiled once,
// at the first call for it, and every call gives a screen with a scratch of
// its own over that one muster (its compiled matchers are read-only, and a
// search keeps its state in the scratch). A list is known by where it lies,
// so it must stay in place, unchanged, while screens are asked for it.
class SharedMusterScreens {
public:
    Result<std::unique_ptr<PatternScreen>> screen(std::span<const std::string> patterns);

private:
    struct Compiled {
        const std::string* patterns;
        size_t count;
        Result<std::shared_ptr<const Muster>> muster;
    };
    std::mutex mutex_;
    std::vector<Compiled> compiled_;
};

}  // namespace prask
