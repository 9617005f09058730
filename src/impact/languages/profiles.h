// The profile of each language family, each defined in the family's own file
// and named by a row of the path table (language_table.cpp).
#pragma once

#include "impact/languages/language_profile.h"

namespace prask {

extern const LanguageProfile kCProfile;           // c_family.cpp
extern const LanguageProfile kObjectiveCProfile;  // c_family.cpp
extern const LanguageProfile kGoProfile;          // go.cpp
extern const LanguageProfile kRustProfile;        // rust.cpp
extern const LanguageProfile kJavaProfile;        // java.cpp
extern const LanguageProfile kJavaScriptProfile;  // javascript.cpp
extern const LanguageProfile kPythonProfile;      // python.cpp
extern const LanguageProfile kRubyProfile;        // ruby.cpp
extern const LanguageProfile kPhpProfile;         // php.cpp
extern const LanguageProfile kShellProfile;       // shell.cpp
extern const LanguageProfile kElixirProfile;      // elixir.cpp
extern const LanguageProfile kKotlinProfile;      // default.cpp
extern const LanguageProfile kSwiftProfile;       // default.cpp
extern const LanguageProfile kZigProfile;         // default.cpp
extern const LanguageProfile kDefaultProfile;     // default.cpp

// The statement words of Python that lead no definition, nor in Ruby, shell
// and Elixir (`assert`, `raise`, `del`, `global`, `return`, ...).
extern const std::string_view kScriptStatementWords[24];  // python.cpp

}  // namespace prask
