// The monotonic clock (CLOCK_MONOTONIC) in nanoseconds, for deadlines and
// phase times: the one place it is read. Code that has an I/O layer reads it
// through IoLayer::monotonicNs, so tests can stand in for it.
#pragma once

#include "common/wall_clock.h"

namespace prask {

// Held in 128 bits, as wall-clock times are, so a deadline added to it never wraps.
WallNanos readMonotonicClock();

}  // namespace prask
