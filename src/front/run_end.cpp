/*
 * Ends a run and reports output that was held back. Writers send results through the stdout layer,
 * which marks cuts in the shared outputBudget; finishOutput reads those marks after the last write
 * and turns them into diagnostics. The failure exits end in exitProcess and do not return.
 */
#include "front/run_end.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "common/bytes.h"
#include "common/json.h"
#include "front/stdout_layer.h"
#include "system/diagnostics.h"

namespace prask {

namespace {

constinit std::atomic<const OutputHints*> activeHints{&kNeutralOutputHints};

}  // namespace

// Only the address is kept, so `hints` must live until the last finishOutput call.
void useOutputHints(const OutputHints& hints) { activeHints.store(&hints); }

bool hintsEnabled() {
    const char* value = std::getenv("ZODE_HINTS");
    if (value == nullptr) return true;
    std::string_view text(value);
    return !(text == "0" || equalsIgnoreAsciiCase(text, "no") || equalsIgnoreAsciiCase(text, "false"));
}

void finishOutput() {
    flushStdout();
    if (outputBudget.truncated.load() == 0) return;
    // The exchange lets one caller through even when two threads arrive together; later ones find
    // 1 and leave.
    if (outputBudget.reported.exchange(1) != 0) return;
    uint64_t cap = outputBudget.cap.load();
    bool atCeiling = outputBudget.at_ceiling.load() != 0;
    const OutputHints& hints = *activeHints.load();
    std::string bytes;
    appendJsonUint(bytes, atCeiling ? outputBudget.ceiling.load() : cap);
    if (atCeiling || outputBudget.uncapped.load() != 0) {
        emitDiagnostic({"prask: output truncated at the hard ", bytes, "-byte OOM ceiling\n"});
        if (hintsEnabled()) emitDiagnostic({hints.ceiling});
        return;
    }
    std::string tokens;
    // A token counts as 4 bytes: a cap of 100000 bytes reads as ~25000 tokens.
    appendJsonUint(tokens, cap / 4);
    emitDiagnostic({"prask: output truncated at ~", tokens, " tokens (", bytes, " bytes)\n"});
    if (hintsEnabled()) {
        emitDiagnostic({hints.trim});
        emitDiagnostic({hints.uncap});
    }
}

// Status 256 becomes 0. std::exit does not unwind, so destructors of the callers' locals do not
// run.
void exitProcess(int status) { std::exit(status & 255); }

void failWithError(Error error) {
    flushStdout();
    emitDiagnostic({"prask: ", errorName(error), "\n"});
    exitProcess(2);
}

void failOutOfMemory() {
    emitDiagnostic({kOutOfMemoryLines});
    exitProcess(2);
}

void formatPairLine(std::string& out, std::string_view first, std::string_view second) {
    out.append(first);
    out.push_back(' ');
    out.append(second);
    out.push_back('\n');
}

void writeVersionLine() {
    std::string line;
    formatPairLine(line, "prask", kVersion);
    writeStdoutWhole(line);
    finishOutput();
}

}  // namespace prask
