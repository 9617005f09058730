// A pattern screen of one compiled matcher per pattern, each asked on its own.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/error.h"
#include "impact/pattern_screen.h"

namespace prask {

// Compiles every pattern with Unicode on; the first failure is returned.
Result<std::unique_ptr<PatternScreen>> buildMatcherScreen(std::span<const std::string> patterns);

}  // namespace prask
