/*
 * Sends diagnostics to standard error, to a list or nowhere, as the run state's mode says. For
 * standard error, a StderrWriter holds a process-wide lock for its whole lifetime and gathers
 * pieces in a buffer, so the text of one writer is not mixed with that of another thread's writer.
 */
#include "system/diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "system/run_state.h"

namespace prask {
namespace {

// Recursive spin lock over standard error. A thread is identified by the
// address of one of its thread-locals, which is unique among live threads.
constinit std::atomic<uintptr_t> stderrOwner{0};
// Means something only while this thread owns the lock; being thread-local, it needs no atomic
// access.
constinit thread_local uint32_t stderrDepth = 0;
constinit thread_local char threadTag = 0;

void lockStderr() {
    uintptr_t self = reinterpret_cast<uintptr_t>(&threadTag);
    // A relaxed load is enough: only this thread stores its own tag, so it reads that value only
    // while it holds the lock.
    if (stderrOwner.load(std::memory_order_relaxed) == self) {
        ++stderrDepth;
        return;
    }
    uintptr_t expected = 0;
    while (!stderrOwner.compare_exchange_weak(expected, self, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
        // A failed exchange leaves the current owner in `expected`; without this reset the next
        // try could replace that owner and take a held lock.
        expected = 0;
        __builtin_ia32_pause();
    }
    stderrDepth = 1;
}

void unlockStderr() {
    // Only the outermost unlock frees the lock; the release store pairs with the acquire in
    // lockStderr.
    if (--stderrDepth == 0) stderrOwner.store(0, std::memory_order_release);
}

void writeAllToStderr(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Any failure but an interruption drops the remaining bytes silently.
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

StderrWriter::StderrWriter() { lockStderr(); }

StderrWriter::~StderrWriter() {
    // Must come before the unlock, or another thread's text could get in ahead of the buffered
    // rest.
    flush();
    unlockStderr();
}

void StderrWriter::write(std::string_view bytes) {
    // Flushing first keeps the earlier pieces ahead of this one.
    if (bytes.size() > sizeof buffer_ - used_) {
        // A piece that does not fit goes out in one write of its own.
        flush();
        if (bytes.size() >= sizeof buffer_) {
            writeAllToStderr(bytes.data(), bytes.size());
            return;
        }
    }
    while (!bytes.empty()) {
        if (used_ == sizeof buffer_) flush();
        size_t n = std::min(bytes.size(), sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void StderrWriter::flush() {
    writeAllToStderr(buffer_, used_);
    used_ = 0;
}

void emitDiagnostic(std::initializer_list<std::string_view> parts) {
    switch (runState.diagnostics.mode) {
        case DiagnosticsMode::Stderr: {
            // One writer for all parts keeps the message together.
            StderrWriter writer;
            for (std::string_view part : parts) writer.write(part);
            return;
        }
        case DiagnosticsMode::Discard:
            return;
        case DiagnosticsMode::List: {
            if (runState.diagnostics.list == nullptr) return;
            std::string line;
            for (std::string_view part : parts) line += part;
            runState.diagnostics.list->push_back(std::move(line));
            return;
        }
    }
}

void emitTraceLine(std::string_view line) { emitDiagnostic({line}); }

void traceSpared(std::string_view what, Error error) {
    if (!traceOn(TraceLens::Fault)) return;
    emitDiagnostic({"spared ", what, ": ", errorName(error), "\n"});
}

}  // namespace prask
