#include "front/stdout_layer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "common/env.h"
#include "common/os_error.h"
#include "common/spin_lock.h"
#include "system/run_state.h"
#include "system/setting_note.h"

namespace prask {

constinit OutputBudget outputBudget{};

namespace {

constinit SpinLock stdoutLock;

// The first failure of a write to descriptor 1 other than a closed pipe.
constinit std::atomic<Error> stdoutFailure{Error::None};

// Descriptor 1 was closed at start-up and only holds /dev/null.
constinit std::atomic<bool> stdoutClosed{false};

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
// write is retried; any other failure or a zero-byte write ends it as failed,
// and so does every write to a descriptor that was closed at start-up.
bool writeStdoutRaw(std::string_view bytes) {
    size_t done = 0;
    Error failure = stdoutClosed.load(std::memory_order_relaxed) ? Error::NotOpenForWriting : Error::None;
    while (failure == Error::None && done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errorFromErrno(errno) : Error::Unexpected;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A reader that went away is the reader's choice and stays silent.
    if (failure != Error::None && failure != Error::BrokenPipe) {
        Error none = Error::None;
        stdoutFailure.compare_exchange_strong(none, failure);
    }
    const bool failed = failure != Error::None;
    if (runState.capture.list != nullptr) appendToCapture(bytes.substr(0, done), failed);
    return !failed;
}

}  // namespace

OutputCaps computeOutputCaps(bool uncap, std::optional<uint64_t> tokens, std::optional<uint64_t> ceiling) {
    uint64_t ceilingBytes = ceiling.value_or(kDefaultOutputCeiling);
    if (uncap) return OutputCaps{ceilingBytes, true, ceilingBytes};
    uint64_t fromTokens = kBuiltinOutputCap;
    if (tokens) {
        fromTokens = *tokens > UINT64_MAX / 4 ? UINT64_MAX : *tokens * 4;
    }
    uint64_t cap = ceilingBytes == 0 ? fromTokens : std::min(fromTokens, ceilingBytes);
    return OutputCaps{cap, false, ceilingBytes};
}

namespace {

// A number of the output caps; a value that does not read as one is the
// default, with a note that says so. An empty or blank value stands for no
// value, as unset.
std::optional<uint64_t> readCapSetting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::optional<uint64_t> number = parseEnvInt(value);
    const bool blank = std::string_view(value).find_first_not_of(" \t") == std::string_view::npos;
    if (!number && !blank) noteIgnoredSetting(name, value, "not a whole number", fallback);
    return number;
}

}  // namespace

void setOutputBudgetFromEnv() {
    // Read one after the other, so that their notes come in this order.
    const std::optional<uint64_t> tokens = readCapSetting("ZODE_MAX_OUTPUT_TOKENS", kBuiltinOutputCap / 4);
    const std::optional<uint64_t> ceiling = readCapSetting("ZODE_MAX_OUTPUT_BYTES", kDefaultOutputCeiling);
    OutputCaps caps = computeOutputCaps(readEnvFlag("ZODE_UNCAP"), tokens, ceiling);
    outputBudget.cap.store(caps.cap);
    outputBudget.ceiling.store(caps.ceiling);
    outputBudget.uncapped.store(caps.uncapped ? 1 : 0);
    outputBudget.written.store(0);
    outputBudget.exempt.store(0);
    outputBudget.truncated.store(0);
    outputBudget.at_ceiling.store(0);
    outputBudget.reported.store(0);
}

bool writeStdout(std::string_view bytes) {
    if (bytes.empty()) return true;
    std::lock_guard guard(stdoutLock);
    return writeStdoutRaw(bytes);
}

namespace {

// The hard ceiling bounds every piece, computed or replayed: one that would
// pass it is cut after its last line that fits in the room left above
// `counted` (nothing when no line fits), and the cut is marked so that the
// ceiling note follows. Pieces that fit, and runs without a ceiling, pass.
std::string_view fitUnderCeiling(std::string_view bytes, uint64_t counted) {
    const uint64_t ceiling = outputBudget.ceiling.load();
    const uint64_t room = ceiling - std::min(counted, ceiling);
    if (ceiling == 0 || bytes.size() <= room) return bytes;
    const size_t lastFit = room == 0 ? std::string_view::npos : bytes.rfind('\n', static_cast<size_t>(room - 1));
    outputBudget.at_ceiling.store(1);
    outputBudget.truncated.store(1);
    return bytes.substr(0, lastFit == std::string_view::npos ? 0 : lastFit + 1);
}

bool writeCounted(std::string_view bytes) {
    const bool ok = writeStdout(bytes);
    if (ok) outputBudget.written.fetch_add(bytes.size());
    return ok;
}

}  // namespace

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
    // Past the cap a piece still goes whole; only the ceiling cuts it.
    writeCounted(fitUnderCeiling(bytes, counted));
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
    if (bytes.size() <= room) return writeCounted(bytes);
    // The chunk crosses the cap: keep the rest of the line that crosses it.
    // A newline only as the chunk's last byte does not count as a cut point,
    // since cutting there would drop nothing.
    size_t from = static_cast<size_t>(room - 1);
    size_t cut = bytes.find('\n', from);
    const bool cut_at_cap = cut != std::string_view::npos && cut + 1 < bytes.size();
    if (cut_at_cap) bytes = bytes.substr(0, cut + 1);
    // The line that crosses the cap may cross the ceiling as well.
    const std::string_view piece = fitUnderCeiling(bytes, written);
    const bool ok = writeCounted(piece);
    if (ok && cut_at_cap) outputBudget.truncated.store(1);
    return ok;
}

Error stdoutWriteFailure() { return stdoutFailure.load(); }

void markStdoutClosed() { stdoutClosed.store(true, std::memory_order_relaxed); }

void flushStdout() {
    // Direct mode: nothing is ever held back. Taking the lock still orders this
    // call after any write in progress on another thread.
    std::lock_guard guard(stdoutLock);
}

}  // namespace prask
