#include "front/run_end.h"

#include <cstdlib>
#include <string>

#include "common/bytes.h"
#include "common/json.h"
#include "front/stdout_layer.h"
#include "system/diagnostics.h"

namespace prask {

bool hintsEnabled() {
    const char* value = std::getenv("ZODE_HINTS");
    if (value == nullptr) return true;
    std::string_view text(value);
    return !(text == "0" || equalsIgnoreAsciiCase(text, "no") || equalsIgnoreAsciiCase(text, "false"));
}

void finishOutput() {
    flushStdout();
    if (outputBudget.truncated.load() == 0) return;
    if (outputBudget.reported.exchange(1) != 0) return;
    uint64_t cap = outputBudget.cap.load();
    bool atCeiling = outputBudget.at_ceiling.load() != 0;
    std::string bytes;
    appendJsonUint(bytes, atCeiling ? outputBudget.ceiling.load() : cap);
    if (atCeiling || outputBudget.uncapped.load() != 0) {
        emitDiagnostic({"prask: output truncated at the hard ", bytes, "-byte OOM ceiling\n"});
        if (hintsEnabled()) {
            emitDiagnostic({"prask: try PATH args / -t / -g to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n"});
        }
        return;
    }
    std::string tokens;
    appendJsonUint(tokens, cap / 4);
    emitDiagnostic({"prask: output truncated at ~", tokens, " tokens (", bytes, " bytes)\n"});
    if (hintsEnabled()) {
        emitDiagnostic({"prask: try -l / -c \u2014 file list or per-file counts instead of every line\n"});
        emitDiagnostic({"prask: try --uncap \u2014 stream the full result (or scope with PATH args / -t / -g)\n"});
    }
}

void exitProcess(int status) { std::exit(status & 255); }

void failWithError(Error error) {
    flushStdout();
    emitDiagnostic({"prask: ", errorName(error), "\n"});
    exitProcess(2);
}

void failOutOfMemory() {
    static constexpr std::string_view kLines =
        "oom: allocation failed\n"
        "zode: note: scope the query (PATH / -t / -g) or raise the process memory limit\n";
    static_assert(kLines.size() == 102);
    emitDiagnostic({kLines});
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
