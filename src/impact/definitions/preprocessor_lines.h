// C and C++ preprocessor lines as definitions: `#define NAME ...` and
// `#define NAME(...)` define NAME; every other directive, and every other
// name on a directive's line (`#if`, `#ifdef`, `#undef`, a macro's body), is
// a use.
#pragma once

#include <optional>
#include <string_view>

namespace prask {

// Macros defined like functions take their arguments right after the name.
enum class MacroForm : uint8_t { Object, Function };

// The form of the macro `name` that the directive `line` (starting at its
// '#') defines; none when it defines no macro of that name.
std::optional<MacroForm> definedMacro(std::string_view line, std::string_view name);

// The name of the macro the directive `line` defines; empty when it is no
// #define.
std::string_view macroName(std::string_view line);

}  // namespace prask
