// The command line of the provenance verb:
//   prask provenance TEXT [--min-phrase N] [-C N] [--json]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace prask {

struct ProvenanceOptions {
    std::string_view text;  // borrowed from the arguments
    uint64_t min_phrase = 12;
    uint64_t context = 2;
    bool json = false;
};

// An argument error: the whole message, ending in "\n", written as it is.
struct ProvenanceArgError {
    std::string message;
};

// Flags are recognised only by exact equality ("-C", "--context", "--min-phrase",
// "--json", "--"); the first operand is TEXT whatever it begins with. The
// first error met in scanning order wins.
std::variant<ProvenanceOptions, ProvenanceArgError> parseProvenanceArgs(std::span<const std::string_view> args);

}  // namespace prask
