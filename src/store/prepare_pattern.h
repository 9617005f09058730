// A query's pattern and options turned into the matcher its search runs.
#pragma once

#include <optional>
#include <string_view>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "store/query_config.h"

namespace prask::store {

// Smart case: the pattern holds an upper-case letter (ASCII 'A'-'Z', or a
// code point of category Lu or Lt). Bytes that do not decode are skipped.
bool holdsUpperCase(std::string_view pattern);

// The matcher, or nothing when the builder declines the pattern (the refusal
// reason is then UnsupportedPattern). Every other build failure is
// OutOfMemory.
Result<std::optional<CompiledMatcher>> preparePattern(const QueryConfig& query);

}  // namespace prask::store
