// Readers of switches and numbers from the process environment, with one fixed
// truthiness rule and one fixed number syntax. They read through getenv on every
// call; nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// On when the variable is set, non-empty, and not "0", "no" or "false" in any
// ASCII letter case. So "00", "off" and "No " are on.
bool readEnvFlag(const char* name);
bool parseEnvFlag(const char* value);  // nullptr: unset

// An unsigned 64-bit decimal number, blanks trimmed, "_" allowed between digits,
// "+" allowed, "-" only before an all-zero number. Anything else reads as absent.
std::optional<uint64_t> readEnvInt(const char* name);
std::optional<uint64_t> parseEnvInt(std::string_view value);

}  // namespace prask
