#include "common/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and pages fault in as they are touched
#endif

namespace prask {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = kHugePageBytes;

constexpr uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) & ~uintptr_t(to - 1); }

// Blocks of one huge page or more, each aligned to its huge pages, which are
// asked for; smaller ones from the heap.
class HugePageMemory final : public std::pmr::memory_resource {
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (bytes < kHugePage || alignment > kHugePage) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
        const size_t size = roundUp(bytes, kHugePage);
        // Mapped a huge page longer, then cut to the aligned part.
        void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t aligned = roundUp(start, kHugePage);
        if (aligned != start) ::munmap(mapped, aligned - start);
        ::munmap(reinterpret_cast<void*>(aligned + size), start + kHugePage - aligned);
        void* block = reinterpret_cast<void*>(aligned);
        ::madvise(block, size, MADV_HUGEPAGE);
        return block;
    }

    void do_deallocate(void* block, size_t bytes, size_t alignment) override {
        if (bytes < kHugePage || alignment > kHugePage) {
            std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
            return;
        }
        ::munmap(block, roundUp(bytes, kHugePage));
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Gives `advice` for part `part` of `parts` of [data, data + bytes), in whole
// huge pages when there are at least as many as parts, else in small pages:
// a huge page split between two parts would be faulted or dropped twice.
void advisePagePart(void* data, size_t bytes, size_t part, size_t parts, int advice) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    if (parts == 0 || bytes > UINTPTR_MAX - start) return;
    for (const size_t unit : {kHugePage, kPage}) {
        const uintptr_t first = roundUp(start, unit);
        const uintptr_t end = (start + bytes) & ~uintptr_t(unit - 1);
        const size_t units = first < end ? (end - first) / unit : 0;
        if (units < parts && unit == kHugePage) continue;
        const size_t from = units * part / parts;
        const size_t to = units * (part + 1) / parts;
        if (from < to) ::madvise(reinterpret_cast<void*>(first + from * unit), (to - from) * unit, advice);
        return;
    }
}

}  // namespace

void populatePagePart(void* data, size_t bytes, size_t part, size_t parts) {
    advisePagePart(data, bytes, part, parts, MADV_POPULATE_WRITE);
}

void dropPages(void* data, size_t bytes) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    if (bytes > UINTPTR_MAX - start) return;
    const uintptr_t first = roundUp(start, kPage);
    const uintptr_t end = (start + bytes) & ~uintptr_t(kPage - 1);
    if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void dropPagePart(void* data, size_t bytes, size_t part, size_t parts) {
    advisePagePart(data, bytes, part, parts, MADV_DONTNEED);
}

std::pmr::memory_resource* hugePageMemory() {
    // Never destroyed, so exit() from any thread may race no destructor; it has
    // no members. Built in static storage rather than on the heap: a library
    // unloaded by its host leaves no allocation behind.
    alignas(HugePageMemory) static unsigned char storage[sizeof(HugePageMemory)];
    static HugePageMemory* const instance = new (storage) HugePageMemory();
    return instance;
}

}  // namespace prask
