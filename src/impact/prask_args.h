// The command line of the prask verb:
//   prask prask SYMBOL [--budget N] [--json] [ROOT...]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prask {

struct PraskOptions {
    std::string_view symbol;              // borrowed from the arguments
    std::vector<std::string_view> roots;  // in command-line order
    std::optional<uint64_t> budget;       // the last --budget
    bool json = false;
};

// An argument error: the whole message, ending in "\n", written as it is.
struct PraskArgError {
    std::string message;
};

// Words are read left to right; the first error met wins, and the checks on
// SYMBOL run after the last word. A '-' word before SYMBOL is SYMBOL (so a
// symbol may look like a flag); after it, it is an unknown flag.
std::variant<PraskOptions, PraskArgError> parsePraskArgs(std::span<const std::string_view> args);

}  // namespace prask
