// Names too common to say much about one symbol: the analysis warns about them
// and the second hop never searches for them.
#pragma once

#include <string_view>

namespace prask {

// "id", "do", "ok", "has", "add", ..., "name", "data", "item", "self", "this", "init".
bool isShortName(std::string_view word);

// Method names shared by many types: "read", "load", "init", ..., "parse", "resolve".
bool isCommonMethodName(std::string_view word);

// Unit names that no caller follows by name: `main`, which the system calls;
// the words of a function literal, a control or a catch block read as a
// unit's name ("func", "catch", "while", ...); module loading ("require", "import", ...); constructors
// and special methods (`__init__`, `constructor`, `__construct`); and the
// conversions and comparisons every type has ("toString", "String",
// "equals", ...).
bool namesNoCallableUnit(std::string_view word);

}  // namespace prask
