// Path joining shared by the walks, the ignore engine, the hyperlink renderer
// and the index store. Paths are byte strings; nothing here normalises them.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

// A + "/" + B in a buffer sized exactly. No normalisation: an empty A gives
// "/" + B, and an A that ends in '/' gives a doubled '/'.
Result<std::string> joinPath(std::string_view a, std::string_view b);

}  // namespace prask
