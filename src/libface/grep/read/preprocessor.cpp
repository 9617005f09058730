/*
 * Runs an external command over one file and turns the outcome into a replacement. The file is
 * opened first and becomes the child's standard input, and both output streams are collected under
 * size bounds. Only a child that finished with exit status zero gives Replaced; each other
 * outcome, running out of memory included, is reported once and gives Ended. The report also
 * raises the error flag the caller shares.
 */
#include "libface/grep/read/preprocessor.h"

#include <fcntl.h>

#include <array>
#include <new>
#include <string>

#include "common/unique_fd.h"
#include "libface/grep/read/child_process.h"
#include "libface/grep/read/decompression.h"
#include "system/diagnostics.h"

namespace prask::grep {
namespace {

constexpr size_t kStderrLimit = 65536;

// The file the program reads as its standard input. Opened without waiting
// (a FIFO put in the file's place must not hold the worker) and without
// becoming the controlling terminal, then made blocking for the program.
UniqueFd openInput(std::string_view path) {
    std::string name(path);
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return fd;
    // F_SETFL sets the status flags as a whole, so they are read first and only O_NONBLOCK is
    // cleared. If either call fails the descriptor is closed, and the caller sees the same empty
    // result as for a failed open.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) fd.reset();
    return fd;
}

ReplacedBytes ended() { return {Replacement::Ended, {}}; }

}  // namespace

void reportPreprocessorFailure(std::atomic<uint8_t>* had_error, std::string_view path, std::string_view detail) {
    if (had_error != nullptr) had_error->exchange(1);
    if (detail.empty()) {
        emitDiagnostic({"prask: ", path, ": preprocessor command failed\n"});
        return;
    }
    while (detail.ends_with('\n')) detail.remove_suffix(1);
    emitDiagnostic({"prask: ", path, ": preprocessor command failed: ", detail, "\n"});
}

ReplacedBytes runPreprocessor(std::string_view program, std::string_view command_path,
                              std::atomic<uint8_t>* had_error) {
    try {
        UniqueFd input = openInput(command_path);
        if (!input) {
            reportPreprocessorFailure(had_error, command_path, {});
            return ended();
        }
        std::array<std::string, 2> argv{std::string(program), std::string(command_path)};
        // Its output is held whole, so it is bounded like decoded content.
        ChildRun run = runChild(argv, input.get(), {.stdout_bytes = kDecodedSizeBound, .stderr_bytes = kStderrLimit});
        switch (run.outcome) {
            case ChildOutcome::Finished:
                break;
            case ChildOutcome::StdoutTooLong:
                // The detail is a view of a temporary string, which lives until the call returns;
                // storing the view in a variable first would leave it dangling.
                reportPreprocessorFailure(had_error, command_path,
                                          "output exceeds " + std::to_string(kDecodedSizeBound) + " bytes");
                return ended();
            case ChildOutcome::SpawnFailed:
            case ChildOutcome::StderrTooLong:
            case ChildOutcome::CollectFailed:
            case ChildOutcome::WaitFailed:
                reportPreprocessorFailure(had_error, command_path, {});
                return ended();
        }
        if (!run.exited_zero) {
            // Output written before a nonzero exit is dropped. The child's standard error becomes
            // the detail, and a silent child gets the short message.
            reportPreprocessorFailure(had_error, command_path, run.err);
            return ended();
        }
        return {Replacement::Replaced, std::move(run.out)};
    } catch (const std::bad_alloc&) {
        reportPreprocessorFailure(had_error, command_path, {});
        return ended();
    }
}

}  // namespace prask::grep
