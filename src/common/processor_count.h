// How many processors the calling thread may run on: threads split work by it (the loader and
// the store's walk, the kiln, the crest profiles, the provenance verb's pools, search parts).
#pragma once

#include <cstddef>

namespace prask {

// From the affinity mask, at least 1; `unknown` when the mask cannot be read.
size_t processorCount(size_t unknown = 1);

}  // namespace prask
