// The number words of the verbs' flags (--budget, -C, --min-phrase).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// An unsigned 64-bit decimal: digits with '_' bytes allowed between
// them (not first, not last), an optional leading '+', a leading '-' only for
// the value zero. Nothing else, and nothing beyond 64 bits.
std::optional<uint64_t> parseCountWord(std::string_view word);

}  // namespace prask
