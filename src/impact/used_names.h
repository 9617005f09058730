// What a function's own body leans on: its parameters and locals, and the
// identifiers it uses that are none of those. Reads a masked copy of the body,
// so strings and comments contribute nothing.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/declaration_tests.h"

namespace prask {

enum class Reach : uint8_t {
    Bare = 0,      // a plain name
    Module = 1,    // qualified by a name that is no local and no receiver word
    Receiver = 2,  // qualified by a local or by self, this, cls or me
};

struct UsedName {
    std::string_view name;       // a view into the masked body
    std::string_view qualifier;  // empty for a bare name
    Reach reach;
};

// Only the first names in order of appearance are kept.
inline constexpr size_t kMaxUsedNames = 256;

// Adds the parameters of the first line that is not blank and no annotation
// (its first list, or in a signature that writes types before names, the list
// after `symbol` when there is one), and the locals of every line, to `locals`.
Error collectLocalNames(std::string_view masked, std::string_view symbol, LocalNames& locals);

// The distinct used names of the masked body in order of first appearance:
// prose runs, keyword arguments, tags, names under 3 bytes, keywords, `symbol`
// and locals are left out; of a chain only its first member counts.
Error collectUsedNames(std::string_view masked, std::string_view symbol, const LocalNames& locals,
                       std::pmr::vector<UsedName>& out);

}  // namespace prask
