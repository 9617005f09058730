// A function's own variables that no assignment shows, in a language whose
// commands declare them: those a declaring command names without a value
// (shell's `local cur prev words cword`, `local -a opts`).
#pragma once

#include <string_view>

#include "common/error.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/languages/language_profile.h"

namespace prask {

// Adds the variables a line led by one of the language's declaring commands
// names, with a value or without; any other line adds nothing.
Error addCommandDeclaredNames(std::string_view line, const LanguageProfile& language, LocalNames& locals);

}  // namespace prask
