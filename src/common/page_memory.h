// Memory for large blocks straight from the kernel.
//
// Anonymous memory costs one page fault per 4 KiB page the first time it is
// touched, and on virtual machines a fault is expensive: filling a gigabyte
// of fresh heap memory with file contents spent most of its time in faults.
// This resource maps blocks of 1 MiB and more itself: from 2 MiB on aligned
// so that the kernel can back them with 2 MiB pages (one fault per 2 MiB),
// below that populated in one call. Smaller requests go to the heap.
#pragma once

#include <memory_resource>

namespace prask {

// The process-wide instance; allocation failure throws std::bad_alloc.
std::pmr::memory_resource* pageMemory();

}  // namespace prask
