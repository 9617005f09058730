// The standard-output layer. Every result byte goes through writeStdout: one
// locked, unbuffered writer over descriptor 1 whose sink also feeds the keep
// capture. The process-wide OutputBudget decides whether a piece may go out;
// what was held back is reported once by finishOutput (run_end.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"

namespace prask {

inline constexpr uint64_t kBuiltinOutputCap = 102400;        // 25,600 tokens
inline constexpr uint64_t kDefaultOutputCeiling = 268435456;  // 256 MiB

struct OutputBudget {
    std::atomic<uint64_t> cap{kBuiltinOutputCap};          // 0: no cap
    std::atomic<uint64_t> ceiling{kDefaultOutputCeiling};  // 0: none; bounds even a whole piece
    std::atomic<uint8_t> uncapped{0};                       // ZODE_UNCAP was on: cap is the hard ceiling
    std::atomic<uint64_t> written{0};                       // bytes written under the budget
    std::atomic<uint64_t> exempt{0};                        // bytes among `written` that do not count
    std::atomic<uint8_t> truncated{0};                      // some output was held back
    std::atomic<uint8_t> at_ceiling{0};                     // a piece was cut at the ceiling
    std::atomic<uint8_t> reported{0};                       // the truncation note was printed
};

extern constinit OutputBudget outputBudget;

struct OutputCaps {
    uint64_t cap;
    bool uncapped;
    uint64_t ceiling;  // ZODE_MAX_OUTPUT_BYTES, else 256 MiB; 0: none
};

// The cap arithmetic: with `uncap`, the ceiling; else 4 bytes a token
// (saturating; 102,400 without a token count), lowered to a non-zero ceiling.
OutputCaps computeOutputCaps(bool uncap, std::optional<uint64_t> tokens, std::optional<uint64_t> ceiling);

// Sets the budget from ZODE_UNCAP, ZODE_MAX_OUTPUT_TOKENS and ZODE_MAX_OUTPUT_BYTES
// and resets its counters.
void setOutputBudgetFromEnv();

// Writes the bytes under the stdout lock; false when the write failed (for
// example a closed pipe). Applies no cap. An empty write is true at once.
bool writeStdout(std::string_view bytes);

// A finished one-piece result: written whole unless the budget is already
// spent, in which case nothing is written and `truncated` is set. A piece
// longer than the cap still goes whole; only the hard ceiling cuts one, after
// the last line that fits below it (nothing when no line fits), and marks the
// cut so that the ceiling note follows. A cap of 0 bounds nothing.
void writeStdoutWhole(std::string_view bytes);

// Streaming write under the budget: a chunk that crosses the cap is cut after
// the end of the line that crosses it, and the hard ceiling cuts it as it cuts
// a whole piece. Returns the success of the write made.
bool writeStdoutCapped(std::string_view bytes);

// The error of the first write to standard output that failed for a reason
// other than a closed pipe (a full disk, say), or None.
Error stdoutWriteFailure();

// Descriptor 1 was closed when the process started and now holds /dev/null
// only so that no file the run opens takes its number. Results sent there
// would vanish, so from now on every write fails with NotOpenForWriting, as a
// write to the closed descriptor would have failed.
void markStdoutClosed();

// Hands held-back bytes to the sink. The writer is unbuffered, so this only
// orders results ahead of later notes.
void flushStdout();

}  // namespace prask
