// The global operator new of a test program that fails one chosen allocation:
// set allocationsLeft to the number of allocations to let through (negative:
// none fails); the next one throws std::bad_alloc and sets injected. Or set
// failSize to a byte count: the next allocation of exactly that many bytes
// throws, sets injected and sets failSize back to 0. Include it in exactly
// one file of the program, which it gives the replacements.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace prask::test {

inline std::atomic<int64_t> allocationsLeft{-1};
inline std::atomic<size_t> failSize{0};
inline std::atomic<bool> injected{false};

inline void* failingAllocate(size_t size, size_t alignment) {
    if (allocationsLeft.load(std::memory_order_relaxed) >= 0 && allocationsLeft.fetch_sub(1) == 0) {
        injected = true;
        throw std::bad_alloc();
    }
    size_t armed = failSize.load(std::memory_order_relaxed);
    if (armed != 0 && size == armed && failSize.compare_exchange_strong(armed, 0)) {
        injected = true;
        throw std::bad_alloc();
    }
    if (size == 0) size = 1;
    void* memory = alignment <= alignof(std::max_align_t)
                       ? std::malloc(size)
                       : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace prask::test

void* operator new(size_t size) { return prask::test::failingAllocate(size, alignof(std::max_align_t)); }
void* operator new(size_t size, std::align_val_t alignment) {
    return prask::test::failingAllocate(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return prask::test::failingAllocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return prask::test::failingAllocate(size, static_cast<size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }
