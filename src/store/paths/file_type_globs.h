// The globs of the built-in file types: a path is of a known type when any of
// them matches it (order does not matter).
#pragma once

#include <array>
#include <string_view>

namespace prask::store {

extern const std::array<std::string_view, 560> kFileTypeGlobs;

}  // namespace prask::store
