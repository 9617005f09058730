// A memory resource over the heap that fails chosen allocations, for tests of
// the paths that run out of memory. It counts calls and outstanding bytes, so
// a test can also check that everything taken was given back. Safe to use from
// several threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>

namespace prask::test {

class FaultyMemory final : public std::pmr::memory_resource {
public:
    static constexpr uint64_t kNever = UINT64_MAX;

    // The call with this 0-based number throws std::bad_alloc (once).
    std::atomic<uint64_t> fail_call{kNever};
    // Every allocation of at least this many bytes throws.
    std::atomic<size_t> fail_from_size{SIZE_MAX};

    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<int64_t> live_bytes{0};
    std::atomic<int64_t> peak_bytes{0};  // the most live_bytes ever was

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        uint64_t call = calls.fetch_add(1);
        if (call == fail_call.load() || bytes >= fail_from_size.load()) {
            failures.fetch_add(1);
            throw std::bad_alloc();
        }
        void* memory = ::operator new(bytes, std::align_val_t(alignment));
        const int64_t live = live_bytes.fetch_add(static_cast<int64_t>(bytes)) + static_cast<int64_t>(bytes);
        int64_t peak = peak_bytes.load();
        while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
        }
        return memory;
    }
    void do_deallocate(void* memory, size_t bytes, size_t alignment) override {
        live_bytes.fetch_sub(static_cast<int64_t>(bytes));
        ::operator delete(memory, bytes, std::align_val_t(alignment));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace prask::test
