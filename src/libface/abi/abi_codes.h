// The return codes of the exported functions, and the guard every entry runs
// its body in: no C++ exception crosses into the caller's C code.
#pragma once

#include <new>

#include "common/error.h"

namespace prask::libface {

inline constexpr int kAbiRefused = -1;
inline constexpr int kAbiError = -2;      // out of memory, or another error of a search
inline constexpr int kAbiOpenFailed = -3;  // abiOpen: every error not given -2 or -4
inline constexpr int kAbiInvalid = -4;    // invalid arguments

// What abiOpen returns for an error of the store: the pattern-class errors
// -4, running out of memory or time -2, everything else -3.
int openResultCode(Error error);

// Runs an entry's body. Running out of memory gives kAbiError; any other
// exception is an unexpected error, given `on_other`.
template <typename Body>
int guardEntry(int on_other, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kAbiError;
    } catch (...) {
        return on_other;
    }
}

}  // namespace prask::libface
