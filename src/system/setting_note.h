// The note for an environment setting the run cannot use as written.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

// "prask: note: ignoring NAME=VALUE — REASON; USED is used": the variable,
// its value, why it was set aside and the number the run takes instead.
void noteIgnoredSetting(std::string_view name, std::string_view value, std::string_view reason, uint64_t used);

}  // namespace prask
