// The fixed ways a run ends or reports on its own output.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

inline constexpr std::string_view kVersion = "1.2.1";

// The end-of-output epilogue, called once by every writer of results after its
// last write: flushes standard output and, when the budget held output back,
// prints the truncation note and the hints, once per process.
void finishOutput();

// Whether hint lines follow a truncation note (ZODE_HINTS; off only for "0",
// "no" or "false" in any case).
bool hintsEnabled();

// "prask: <ErrorName>", exit status 2.
[[noreturn]] void failWithError(Error error);

// The two fixed out-of-memory lines in one allocation-free write, status 2.
[[noreturn]] void failOutOfMemory();

// Ends the process with the low 8 bits of `status`.
[[noreturn]] void exitProcess(int status);

// Appends "<first> <second>\n".
void formatPairLine(std::string& out, std::string_view first, std::string_view second);

// The answer to --version: "prask 1.2.1\n" through the budget, then finishOutput.
void writeVersionLine();

}  // namespace prask
