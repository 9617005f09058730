#include "front/stdout_layer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>

#include "common/env.h"
#include "common/os_error.h"
#include "common/spin_lock.h"
#include "front/run_state.h"

namespace prask {

constinit OutputBudget outputBudget{};

namespace {

constinit SpinLock stdoutLock;

// The first failure of a write to descriptor 1 other than a closed pipe.
constinit std::atomic<Error> stdoutFailure{Error::None};

void appendToCapture(std::string_view bytes, bool failed) {
    KeepCapture& capture = runState.capture;
    std::lock_guard guard(capture.lock);
    // Look again under the lock: the capture may have been detached meanwhile.
    if (capture.list == nullptr) return;
    if (failed) capture.torn = true;
    try {
        capture.list->append(bytes);
    } catch (const std::bad_alloc&) {
        capture.torn = true;
    }
}

// The sink: all bytes to descriptor 1, then the keep capture. An interrupted
// write is retried; any other failure or a zero-byte write ends it as failed.
bool writeStdoutRaw(std::string_view bytes) {
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            // A reader that went away is the reader's choice and stays silent.
            Error error = n < 0 ? errorFromErrno(errno) : Error::Unexpected;
            Error none = Error::None;
            if (error != Error::BrokenPipe) stdoutFailure.compare_exchange_strong(none, error);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (runState.capture.list != nullptr) appendToCapture(bytes.substr(0, done), failed);
    return !failed;
}

}  // namespace

OutputCaps computeOutputCaps(bool uncap, std::optional<uint64_t> tokens, std::optional<uint64_t> ceiling) {
    uint64_t ceilingBytes = ceiling.value_or(kDefaultOutputCeiling);
    if (uncap) return OutputCaps{ceilingBytes, true};
    uint64_t fromTokens = kBuiltinOutputCap;
    if (tokens) {
        fromTokens = *tokens > UINT64_MAX / 4 ? UINT64_MAX : *tokens * 4;
    }
    uint64_t cap = ceilingBytes == 0 ? fromTokens : std::min(fromTokens, ceilingBytes);
    return OutputCaps{cap, false};
}

void setOutputBudgetFromEnv() {
    OutputCaps caps = computeOutputCaps(readEnvFlag("ZODE_UNCAP"), readEnvInt("ZODE_MAX_OUTPUT_TOKENS"),
                                        readEnvInt("ZODE_MAX_OUTPUT_BYTES"));
    outputBudget.cap.store(caps.cap);
    outputBudget.uncapped.store(caps.uncapped ? 1 : 0);
    outputBudget.written.store(0);
    outputBudget.exempt.store(0);
    outputBudget.truncated.store(0);
    outputBudget.reported.store(0);
}

bool writeStdout(std::string_view bytes) {
    if (bytes.empty()) return true;
    std::lock_guard guard(stdoutLock);
    return writeStdoutRaw(bytes);
}

void writeStdoutWhole(std::string_view bytes) {
    uint64_t cap = outputBudget.cap.load();
    if (cap == 0) {
        writeStdout(bytes);
        return;
    }
    uint64_t written = outputBudget.written.load();
    uint64_t exempt = outputBudget.exempt.load();
    uint64_t counted = exempt > written ? 0 : written - exempt;
    if (counted >= cap) {
        outputBudget.truncated.store(1);
        return;
    }
    if (writeStdout(bytes)) outputBudget.written.fetch_add(bytes.size());
}

bool writeStdoutCapped(std::string_view bytes) {
    uint64_t cap = outputBudget.cap.load();
    if (cap == 0) return writeStdout(bytes);
    uint64_t written = outputBudget.written.load();
    if (written >= cap) {
        outputBudget.truncated.store(1);
        return true;
    }
    uint64_t room = cap - written;
    if (bytes.size() <= room) {
        bool ok = writeStdout(bytes);
        if (ok) outputBudget.written.fetch_add(bytes.size());
        return ok;
    }
    // The chunk crosses the cap: keep the rest of the line that crosses it.
    // A newline only as the chunk's last byte does not count as a cut point,
    // since cutting there would drop nothing.
    size_t from = static_cast<size_t>(room - 1);
    size_t cut = bytes.find('\n', from);
    if (cut != std::string_view::npos && cut + 1 < bytes.size()) {
        bool ok = writeStdout(bytes.substr(0, cut + 1));
        if (ok) {
            outputBudget.written.fetch_add(cut + 1);
            outputBudget.truncated.store(1);
        }
        return ok;
    }
    bool ok = writeStdout(bytes);
    if (ok) outputBudget.written.fetch_add(bytes.size());
    return ok;
}

Error stdoutWriteFailure() { return stdoutFailure.load(); }

void flushStdout() {
    // Direct mode: nothing is ever held back. Taking the lock still orders this
    // call after any write in progress on another thread.
    std::lock_guard guard(stdoutLock);
}

}  // namespace prask
