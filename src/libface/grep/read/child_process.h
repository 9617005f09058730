// Running one external program with its standard output and standard error
// captured: the preprocessor command and the external decoders of the search
// mode. The child never inherits a descriptor it was not given, both pipes are
// read together so neither can fill and stall the child, and every child is
// reaped before the call returns, whatever the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace prask::grep {

enum class ChildOutcome : uint8_t {
    Finished = 0,       // collected to the end of both pipes and waited for
    SpawnFailed = 1,    // the program could not be started (missing, not executable, no resources)
    StdoutTooLong = 2,  // standard output passed its limit; the child was killed
    StderrTooLong = 3,  // standard error passed its limit; the child was killed
    CollectFailed = 4,  // polling, a pipe or an allocation failed; the child was killed
    WaitFailed = 5,     // the child's end could not be learned
};

struct ChildLimits {
    size_t stdout_bytes = SIZE_MAX;
    size_t stderr_bytes = 65536;
};

struct ChildRun {
    ChildOutcome outcome = ChildOutcome::SpawnFailed;
    bool exited_zero = false;  // Finished, and the program exited normally with status 0
    std::string out;
    std::string err;
};

// Starts `argv[0]` (looked up on PATH when it holds no '/') with `argv`, in
// the working directory and environment of the process. Standard input is
// `stdin_fd`, or the null device when it is -1; the caller keeps `stdin_fd`.
// A limit is passed when a pipe holds more than that many bytes.
ChildRun runChild(std::span<const std::string> argv, int stdin_fd, const ChildLimits& limits);

}  // namespace prask::grep
