// The suite's state directory (".zode"), found by walking up from the working
// directory. Callers consult ZODE_DIR first; this is the fallback.
#pragma once

#include <string>
#include <string_view>

namespace prask {

// ".zode", "../.zode", "../../.zode", ...: the first level (0 to 40) at which
// ".zode" or ".git" opens gives that prefix + ".zode"; ".zode" when none does.
// Computed once per process; the result stays valid for the whole process.
std::string_view findStateDir();

// The same search, uncached, from the current working directory.
std::string searchStateDir();

}  // namespace prask
