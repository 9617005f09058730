// The literal set of an interned pattern: literals (at most 64) of which every
// match contains one, read bottom-up from the node graph's required literals.
#pragma once

#include <string>
#include <vector>

#include "pattern/intern/intern_pattern.h"

namespace prask {

inline constexpr size_t kMaxNodeLiterals = 64;

// Empty when the graph gives no such set.
std::vector<std::string> rootLiteralSet(const InternResult& interned);

}  // namespace prask
