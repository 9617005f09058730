// A 256 KiB alternate signal stack for the calling thread, installed for the
// object's lifetime. Every thread the program starts installs one first, so a
// signal delivered on a thread whose own stack is exhausted still has room.
#pragma once

#include <signal.h>

#include <cstddef>

namespace prask {

class AltSignalStack {
public:
    static constexpr size_t kSize = 262144;

    AltSignalStack();  // failure is ignored: the thread runs without one
    ~AltSignalStack();
    AltSignalStack(const AltSignalStack&) = delete;
    AltSignalStack& operator=(const AltSignalStack&) = delete;

private:
    void* memory_ = nullptr;
    stack_t previous_{};
};

}  // namespace prask
