// The provenance verb: which files a pasted text came from.
//
//   prask provenance TEXT [--min-phrase N] [-C N] [--json]
//
// TEXT is cross-parsed against the codex shelf into maximal phrases; each
// long enough phrase is attributed to one shelf file and re-found in that
// file's current bytes, so only what the live file still holds counts as
// verified. Rows go to standard output; the staleness note and the summary
// go to the diagnostics channel.
#pragma once

#include <span>
#include <string_view>

#include "common/error.h"

namespace prask {

class IoLayer;

// Argument and shelf errors end the process with status 2; OutOfMemory when
// the phrase list cannot grow.
Error runProvenanceVerb(IoLayer& io, std::span<const std::string_view> args);

// Flushes standard output, writes "no codex shelf at PATH — ..." (for
// FileNotFound) or "corrupt codex shelf at PATH — ..." (any other code) to the
// diagnostics channel, and exits with status 2. OutOfMemory ends the run as
// every run that runs out of memory ends (failOutOfMemory).
[[noreturn]] void failCodexShelf(Error error, std::string_view path);

}  // namespace prask
