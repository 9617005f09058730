// The query the search entries run for the caller's flags and fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/query_config.h"

namespace prask::libface {

// Flag bits above these are refused.
inline constexpr uint32_t kMaxSearchFlags = 0xff;

// A null pattern of length 0 is the empty pattern.
store::QueryConfig queryOf(const void* pattern, size_t length, uint32_t flags, uint64_t maxCount, uint64_t before,
                           uint64_t after);

}  // namespace prask::libface
