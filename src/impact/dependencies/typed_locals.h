// Locals declared the C, C++ and Java way, type first: `int len;`,
// `struct foo *p = x;`, `char buf[64];`, `final String s = ...;`,
// `for (T item : items)`, `int a, *b = c;`, C++'s `auto& [k, v] = pair;`.
#pragma once

#include <string_view>

#include "common/error.h"
#include "impact/definitions/declaration_tests.h"

namespace prask {

// Adds the names that the line (of a masked body) declares with a type before
// them, and says whether it reads as such a declaration (`return x;`,
// `a = b;`, `f(x);` do not). OutOfMemory when the set cannot grow.
Result<bool> addTypedLocals(std::string_view line, LocalNames& locals);

}  // namespace prask
