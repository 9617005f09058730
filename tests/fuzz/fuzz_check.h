// A fuzz target's own assertion: a property that fails aborts the run, and
// libFuzzer keeps the input that made it fail.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void check(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "%s:%d: check failed\n", file, line);
        std::abort();
    }
}
