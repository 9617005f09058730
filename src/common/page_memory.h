// Memory for large blocks straight from the kernel.
//
// Anonymous memory costs one page fault per 4 KiB page the first time it is
// touched, and on virtual machines a fault is expensive: filling a gigabyte
// of fresh heap memory with file contents spent most of its time in faults.
// This resource maps blocks of 1 MiB and more itself: from 2 MiB on aligned
// so that the kernel can back them with 2 MiB pages (one fault per 2 MiB),
// below that populated in one call. Smaller requests go to the heap.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace prask {

// The process-wide instance; allocation failure throws std::bad_alloc.
std::pmr::memory_resource* pageMemory();

// Faults in, for writing, part `part` of `parts` of the whole huge pages of
// [data, data + bytes) (the partial pages at the ends are left to fault in as
// they are touched). Threads that fill one block side by side would
// otherwise fault on the same huge page at once, and each would zero a
// 2 MiB page of its own before all but one throw theirs away; with every
// thread populating its own part first, each page is zeroed once. Contents
// stay as they are. Where the kernel cannot populate, nothing happens.
void populateHugePagePart(void* data, size_t bytes, size_t part, size_t parts);

}  // namespace prask
