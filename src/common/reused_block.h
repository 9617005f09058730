// Memory for tables made one after another, each let go before the next: the
// largest block given back is kept for the next table that fits in it, so a
// worker that builds a table for every file does not fault in fresh zeroed
// pages for each. One thread's: it takes no lock.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace prask {

class ReusedBlock : public std::pmr::memory_resource {
public:
    ReusedBlock() = default;
    ReusedBlock(const ReusedBlock&) = delete;
    ReusedBlock& operator=(const ReusedBlock&) = delete;
    ~ReusedBlock() override;

private:
    struct Block {
        void* data = nullptr;
        size_t bytes = 0;
        size_t alignment = 0;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    // A block comes back with the size it was asked for; the kept one may be larger.
    void do_deallocate(void* data, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    static std::pmr::memory_resource* upstream() { return std::pmr::new_delete_resource(); }

    Block kept_;
    Block lent_;  // the kept block while a table holds it
};

}  // namespace prask
