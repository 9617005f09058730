/*
 * Turns the trace environment variables and a TraceConfig into settings in the shared runState.
 * configureTrace takes the lens bits from the preset or from the parser, which splits the value
 * into names and looks each one up in a table. recordsAsJson later reads back the format stored
 * there, so configureTrace has to run first.
 */
#include "system/trace.h"

#include <array>
#include <cstdlib>

#include "common/bytes.h"
#include "common/quoted_text.h"
#include "system/diagnostics.h"

namespace prask {
namespace {

// Bit i is the lens named kLensNames[i].
constexpr std::array<std::string_view, 11> kLensNames{
    "amend", "journal", "reconcile", "warm", "rank", "index", "query", "session", "fault", "link", "walk",
};

bool isSeparator(uint8_t b) { return b == '\t' || b == ' ' || b == ','; }

}  // namespace

ParsedLenses parseTraceLenses(std::string_view value) {
    ParsedLenses result;
    size_t pos = 0;
    while (pos < value.size()) {
        if (isSeparator(byteAt(value, pos))) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < value.size() && !isSeparator(byteAt(value, end))) ++end;
        std::string_view token = value.substr(pos, end - pos);
        pos = end;
        if (equalsIgnoreAsciiCase(token, "all")) {
            // A fresh result drops an unknown name met earlier, so "foo,all" yields no note; all
            // 32 bits are set, not just the 11 named ones.
            return ParsedLenses{0xFFFFFFFFu, std::nullopt};
        }
        bool known = false;
        for (size_t bit = 0; bit < kLensNames.size(); ++bit) {
            if (equalsIgnoreAsciiCase(token, kLensNames[bit])) {
                // "journal,walk" sets bits 1 and 10, giving 0x402.
                result.lens |= 1u << bit;
                known = true;
                break;
            }
        }
        // The kept name is a view into value, so it must be used while that text lives.
        if (!known && !result.unknown) result.unknown = token;
    }
    return result;
}

void configureTrace(const TraceConfig& config) {
    // Stored ahead of the lenses because the unknown-name note below goes out as a diagnostic.
    runState.diagnostics.list = config.list;
    runState.diagnostics.mode = config.mode;
    if (config.preset_given) {
        runState.lens = config.preset_lenses;
    } else if (const char* value = std::getenv("ZODE_TRACE")) {
        ParsedLenses parsed = parseTraceLenses(value);
        runState.lens = parsed.lens;
        if (parsed.unknown) {
            std::string shown;
            emitDiagnostic({"prask: note: TRACE names no lens '", terminalSafeText(shown, *parsed.unknown), "'\n"});
        }
    } else {
        runState.lens = 0;
    }
    const char* format = std::getenv("ZODE_TRACE_FORMAT");
    if (format == nullptr) {
        runState.trace_format = config.default_json ? 1 : 0;
    } else {
        runState.trace_format = equalsIgnoreAsciiCase(format, "json") ? 1 : 0;
    }
}

bool recordsAsJson(bool json_flag) {
    if (std::getenv("ZODE_TRACE_FORMAT") != nullptr) return runState.trace_format == 1;
    return json_flag;
}

}  // namespace prask
