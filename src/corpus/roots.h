// The roots a verb reads when it was given no ROOT operand.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace prask {

// From the first source that names any: ZODE_ROOTS (split on space, ',' and
// ':'), the charter's `roots` (already prefixed with "../" per level), the
// project root (the state directory's level: "." or "../" repeated). Paths are
// kept exactly as written. The only error is OutOfMemory. May end the process
// through a charter parse error.
Result<std::vector<std::string>> defaultRoots();

}  // namespace prask
