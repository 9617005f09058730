/*
 * Turns each outcome of a keep lookup or offer into one line, built from its arguments alone. Only
 * the recall record has two shapes: recallAsJson picks one, and the JSON shape is assembled into a
 * single string for emitTraceLine, while the other lines go to emitDiagnostic in pieces.
 */
#include "front/keep_trace.h"

#include <algorithm>
#include <string>

#include "common/json.h"
#include "common/quoted_text.h"
#include "system/diagnostics.h"
#include "system/trace.h"

namespace prask {
namespace {

// The returned temporary lives until the end of the calling statement, long enough for the emit
// that views it.
std::string decimal(uint64_t value) { return std::to_string(value); }

bool recallAsJson(std::span<const std::string_view> args) {
    // Only an exact "--json" argument counts; recordsAsJson makes the final choice from that.
    return recordsAsJson(std::find(args.begin(), args.end(), "--json") != args.end());
}

}  // namespace

void traceKeepMiss(std::string_view verb, uint64_t epoch) {
    emitDiagnostic({"prask ", verb, ": keep miss at epoch ", decimal(epoch), " \u2014 computing\n"});
}

void traceKeptAnswerRefused(std::string_view verb, uint64_t epoch) {
    emitDiagnostic(
        {"prask ", verb, ": kept answer at epoch ", decimal(epoch), " holds bytes no run writes \u2014 computing\n"});
}

void traceKeptStatusRefused(std::string_view verb, uint64_t epoch, uint8_t status) {
    emitDiagnostic({"prask ", verb, ": kept answer at epoch ", decimal(epoch), " exits with status ", decimal(status),
                    ", which no run ends with \u2014 computing\n"});
}

void traceNoKeep(std::string_view verb, std::string_view socket_path) {
    std::string shown;
    emitDiagnostic({"prask ", verb, ": no keep (no resident daemon on ", terminalSafePath(shown, socket_path), ")\n"});
}

void traceKeepRecall(std::string_view verb, std::span<const std::string_view> args, uint64_t epoch,
                     uint64_t bytes) {
    if (!recallAsJson(args)) {
        emitDiagnostic({verb, ": recalled \u00b7 epoch ", decimal(epoch), " \u00b7 ", decimal(bytes), " B\n"});
        return;
    }
    std::string record = "{\"verb\":";
    // Goes through the JSON string writer, while the fixed keys around it are written
    // ready-quoted.
    appendJsonString(record, verb);
    record += ",\"tier\":\"keep\",\"epoch\":";
    appendJsonUint(record, epoch);
    record += ",\"bytes\":";
    appendJsonUint(record, bytes);
    record += "}\n";
    emitTraceLine(record);
}

void traceKeepOffer(uint64_t bytes, uint64_t epoch) {
    // The status is fixed text because buildKeepOfferFrame always sends status 0.
    emitDiagnostic({"keep: offering ", decimal(bytes), " B at epoch ", decimal(epoch), " (exit 0)\n"});
}

}  // namespace prask
