/*
 * Counts the processors in the calling thread's affinity mask, which may be fewer than the machine
 * has.
 */
#include "common/processor_count.h"

#include <sched.h>

#include <algorithm>

namespace prask {

size_t processorCount(size_t unknown) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return unknown;
    return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace prask
