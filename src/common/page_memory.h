// Memory for large blocks straight from the kernel, and the one rule every
// large block of the program follows.
//
// What a byte of a fresh 256 MiB anonymous block costs, brought in and then
// filled once (medians of five runs, each in a process of its own, on an
// 8-processor virtual machine whose host backs guest memory on demand and
// maps it through a software TLB; `prask-bench-page-cost` prints the same
// table on any machine):
//
//                                          small pages       huge pages
//   faulted in by the first touch          6.3 ns (5.4-6.4)  1.4 ns (0.13-3.3)
//   populated in one call                  3.3 ns (2.9-6.1)  0.18 ns (0.13-2.1)
//   populated in parts by 8 threads        3.3 ns (2.5-6.4)  0.64 ns (0.14-1.3)
//   the kernel's zeroing alone             3.1 ns (2.6-3.9)  0.13 ns (0.12-0.16)
//   minor faults per 256 MiB               65,536            128
//
// ("zeroing alone": the block populated again after MADV_DONTNEED, memory
// the guest already holds.) Small pages pay about 6 us a page at their first
// access from user space even when populated beforehand, so populating them
// only moves the guest's part of the cost. Huge pages pay that once per
// 2 MiB; what varies is the host's cost of memory it took back, highest right
// after a large small-page run; a memset over any mapped page runs at
// 0.03-0.12 ns a byte.
//
// The rule, from those figures: a block of 2 MiB or more lives on huge pages,
// aligned to them, whatever fills it; a block filled by several threads is
// faulted in by those threads, each its own part (populatePagePart, or the
// writes themselves), so that the kernel's zeroing is shared. A huge page is
// zeroed whole at its first touch, so a block filled from its start wastes
// less than one page. Smaller blocks come from the heap. Every large block
// of the program takes its memory here: the codex shelf and its rank
// directories, the loader's block and buffers, the library handle's file
// arenas, the kiln's buffers and the result sets. What may stay small, and
// be kept long (a handle's file arenas over a small tree, a result set of a
// few hits), grows from small heap chunks and moves to huge pages only once
// it fills them, so that it holds about what it keeps.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace prask {

// The size of a huge page on x86-64.
inline constexpr size_t kHugePageBytes = 2 << 20;

// The process-wide instance. Blocks of 2 MiB and more are mapped on their own,
// start on a huge-page boundary and span whole huge pages; smaller ones come
// from the heap. Allocation failure throws std::bad_alloc.
std::pmr::memory_resource* hugePageMemory();

// Faults in, for writing, part `part` of `parts` of [data, data + bytes), so
// that threads about to fill one block share the kernel's zeroing of its
// pages, each in one call. Parts are whole huge pages when the range holds at
// least one per part, else whole small pages; pages that the range holds only
// in part are left to fault in as they are touched. Contents stay as they
// are. Where the kernel cannot populate, nothing happens.
void populatePagePart(void* data, size_t bytes, size_t part, size_t parts);

// Gives the whole small pages of [data, data + bytes) back to the kernel;
// they read as zeros afterwards. A huge page the range ends is split, so the
// unused end of a block filled in part holds no memory.
void dropPages(void* data, size_t bytes);

// Gives the pages of the same part back to the kernel; they read as zeros
// afterwards. Threads that drop a large block's parts side by side before it
// is freed share the kernel's freeing of its pages, which one thread would
// otherwise do alone in the final unmap.
void dropPagePart(void* data, size_t bytes, size_t part, size_t parts);

}  // namespace prask
