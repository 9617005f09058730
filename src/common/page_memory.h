// Memory for large blocks straight from the kernel.
//
// Anonymous memory costs a page fault per 4 KiB page the first time it is
// touched, and on virtual machines a fault is expensive: filling a gigabyte
// of fresh heap memory with file contents spent most of its time in faults.
// This resource maps blocks of 1 MiB and more itself: below 64 MiB populated
// in one call, larger ones left for their users to populate (side by side,
// in parts) or to fault in as they are touched. It keeps to small pages: a
// host that takes back the free memory of its virtual machines does so in
// blocks of huge-page size, so a fresh 2 MiB page mostly costs the host's
// faults on all its small pages besides its zeroing (several times the cost
// of small pages, which come from memory the system keeps using).
#pragma once

#include <cstddef>
#include <memory_resource>

namespace prask {

// The process-wide instance; allocation failure throws std::bad_alloc.
std::pmr::memory_resource* pageMemory();

// Blocks of 2 MiB and more on huge pages where the system gives them, for
// memory filled as it is used (buffers reused from file to file, arenas): on
// a virtual machine that maps guest memory in software, a fresh small page
// costs about 10 us to fault in, a fresh 2 MiB page about as much as a dozen
// of them, also right after the host took back free memory. A huge page is
// zeroed whole at its first touch, so a block filled from its start holds
// less than one page it does not use. Small blocks come from the heap.
// Allocation failure throws std::bad_alloc.
std::pmr::memory_resource* hugePageMemory();

// Faults in, for writing, part `part` of `parts` of the whole pages of
// [data, data + bytes) (the partial pages at the ends are left to fault in as
// they are touched), so that threads about to fill one block share the
// kernel's zeroing of its pages, each in one call. Contents stay as they
// are. Where the kernel cannot populate, nothing happens.
void populatePagePart(void* data, size_t bytes, size_t part, size_t parts);

// Gives the pages of the same part back to the kernel; they read as zeros
// afterwards. Threads that drop a large block's parts side by side before it
// is freed share the kernel's freeing of its pages, which one thread would
// otherwise do alone in the final unmap.
void dropPagePart(void* data, size_t bytes, size_t part, size_t parts);

}  // namespace prask
