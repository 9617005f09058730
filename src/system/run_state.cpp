/*
 * Gives the two process-wide records their storage, filled in before any dynamic initialiser runs.
 */
#include "system/run_state.h"

#include <type_traits>

namespace prask {

static_assert(std::is_trivially_destructible_v<RunState>);
static_assert(std::is_trivially_destructible_v<CharterSwitches>);

constinit RunState runState{};
constinit CharterSwitches charterSwitches{};

}  // namespace prask
