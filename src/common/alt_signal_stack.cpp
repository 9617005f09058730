/*
 * Maps memory as the calling thread's alternate signal stack; destruction, which must happen on
 * that same thread, reinstates the previous stack before unmapping.
 */
#include "common/alt_signal_stack.h"

#include <sys/mman.h>

namespace prask {

AltSignalStack::AltSignalStack() {
    void* memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSize;
    if (::sigaltstack(&stack, &previous_) != 0) {
        ::munmap(memory, kSize);
        return;
    }
    // Set only after both calls succeed; null tells the destructor to undo nothing.
    memory_ = memory;
}

AltSignalStack::~AltSignalStack() {
    if (memory_ == nullptr) return;
    ::sigaltstack(&previous_, nullptr);
    ::munmap(memory_, kSize);
}

}  // namespace prask
