// A stable text form of an engine's facts for tests and the probe: one fact a
// line, "name value...". Strings are quoted with C escapes (\n, \t, \\, \",
// \xHH for other bytes outside printable ASCII); byte sets are lists of
// hexadecimal bytes and ranges.
#pragma once

#include <string>
#include <string_view>

#include "pattern/compiled_matcher.h"
#include "pattern/pattern_engine.h"

namespace prask {

std::string quoteBytes(std::string_view bytes);

std::string dumpPatternEngine(const PatternEngine& engine);

// The own-engine matcher's caseless aids: caseless_needle and case_variants.
std::string dumpCaselessAids(const CompiledMatcher& matcher);

}  // namespace prask
