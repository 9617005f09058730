/*
 * Turns the clock's seconds and nanoseconds into one count: 2 s and 5 ns give 2,000,000,005.
 */
#include "common/monotonic_clock.h"

#include <ctime>

namespace prask {

WallNanos readMonotonicClock() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, so the product is computed in 128 bits.
    return WallNanos{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace prask
