// A shell function's own variables that no assignment shows: those its
// `local`, `declare`, `typeset` and `readonly` lines name without a value
// (`local cur prev words cword`, `local -a opts`).
#pragma once

#include <string_view>

#include "common/error.h"
#include "impact/definitions/declaration_tests.h"

namespace prask {

// Adds the variables a declaration line names, with a value or without;
// a line that is no declaration adds nothing.
Error addShellDeclaredNames(std::string_view line, LocalNames& locals);

}  // namespace prask
