// How many processors the calling thread may run on: threads split work by it (the kiln, the
// crest profiles).
#pragma once

#include <cstddef>

namespace prask {

// From the affinity mask; 1 when it cannot be read.
size_t processorCount();

}  // namespace prask
