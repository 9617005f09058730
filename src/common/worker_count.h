// ZODE_WORKERS, the worker count a user asks the corpus load and the store's
// walk for. One syntax for both; each keeps its own rule for 0, for a value
// that is unset or no number, and for the count the processors give.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// The most workers ZODE_WORKERS gives either: more threads only add start-up
// cost to a walk bound by the file system.
inline constexpr uint64_t kMaxWorkers = 64;

// Unsigned decimal digits, '_' allowed between two digits, an optional
// leading '+', blanks (space, tab) around them dropped as for every number
// setting; nothing else (no sign '-').
std::optional<uint64_t> parseWorkerCount(std::string_view text);

}  // namespace prask
