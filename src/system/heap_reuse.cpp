#include "system/heap_reuse.h"

#include <malloc.h>

namespace prask {

void keepFreedHeap() {
    // Setting either turns off glibc's own adjustment of both, so both are set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace prask
