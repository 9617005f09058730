// The fixed ways a run ends or reports on its own output.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

inline constexpr std::string_view kVersion = "1.2.1";

// The hint lines that follow a truncation note, each a whole line with its
// "\n". They name only what the running verb takes, so that a hint followed
// never ends in an unknown flag.
struct OutputHints {
    std::string_view ceiling;  // after the hard-ceiling note
    std::string_view trim;     // first after the token note: a smaller answer
    std::string_view uncap;    // second after the token note: the whole answer
};

// The hints before a verb is chosen, and of verbs that name none: only the
// environment variables of the output caps.
inline constexpr OutputHints kNeutralOutputHints{
    .ceiling = "prask: try a narrower query, or raise ZODE_MAX_OUTPUT_BYTES\n",
    .trim = "prask: try ZODE_MAX_OUTPUT_TOKENS=N \u2014 a larger token cap (4 bytes a token)\n",
    .uncap = "prask: try ZODE_UNCAP=1 \u2014 the full result, up to the ZODE_MAX_OUTPUT_BYTES ceiling\n",
};

// The hints finishOutput prints from now on; the front end passes the verb's.
void useOutputHints(const OutputHints& hints);

// The two lines of the out-of-memory exit: constant text, so that the exit
// needs no memory. The note holds for every verb.
inline constexpr std::string_view kOutOfMemoryLines =
    "oom: allocation failed\n"
    "zode: note: scope the query (fewer or smaller ROOTs) or raise the process memory limit\n";
static_assert(kOutOfMemoryLines.size() == 110);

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
