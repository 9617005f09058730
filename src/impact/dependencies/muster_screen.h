// The pattern screen of the impact scans: one muster over all their name
// patterns, so each text is scanned once for every name.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/error.h"
#include "impact/dependencies/pattern_screen.h"

namespace prask {

// Compiles every pattern with Unicode on; the first pattern that fails to
// build fails the screen.
Result<std::unique_ptr<PatternScreen>> buildMusterScreen(std::span<const std::string> patterns);

}  // namespace prask
