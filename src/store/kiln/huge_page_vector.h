// Vectors on huge-page memory for the kiln's large buffers and the postings it
// returns. Resizing default-initialises, so a fresh block stays untouched
// until it is written: buffers sized once for the worst case cost only the
// pages that are used, and threads filling parts of one block fault in their
// own pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/page_memory.h"

namespace prask::store {

template <typename T>
struct HugePageAllocator {
    // Else default-initialising would write every element after all.
    static_assert(std::is_trivially_default_constructible_v<T>);
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(hugePageMemory()->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { hugePageMemory()->deallocate(p, n * sizeof(T), alignof(T)); }

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(HugePageAllocator, HugePageAllocator) { return true; }
};

template <typename T>
using HugePageVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace prask::store
