// The one record a prask run leaves on the diagnostics channel.
#include <new>
#include <string>

#include "common/json.h"
#include "common/quoted_text.h"
#include "impact/report/report_writers.h"

namespace prask {
namespace {

// A failed append becomes std::bad_alloc: formatRunRecord turns it into an empty string,
// formatRunSummary passes it on.
void appendCount(std::string& out, uint64_t value) {
    if (appendJsonUint(out, value) != Error::None) throw std::bad_alloc();
}

void appendMs(std::string& out, double value) {
    const Error error = appendJsonFloat(out, value);
    // Lack of memory is told apart from a value that cannot be printed: the first ends the whole
    // line, the second costs only this number.
    if (error == Error::OutOfMemory) throw std::bad_alloc();
    // A digit must stand here, since the record's key is already written and would otherwise have
    // no value.
    if (error != Error::None) out += '0';  // no finite value to print
}

// The escapes are the two UTF-8 bytes of the middle dot, U+00B7, with a space on either side.
constexpr std::string_view kDot = " \xC2\xB7 ";

}  // namespace

// The symbol is repaired like the report's texts: a symbol with an invalid
// byte must not make the record invalid JSON.
std::string formatRunRecord(const VerbRunSummary& summary) {
    // The record is whole or empty: when memory runs out midway, the part already built is dropped
    // with the string, so no broken JSON gets out.
    try {
        std::string record;
        record.reserve(256 + summary.symbol.size());
        record += "{\"verb\":\"prask\",\"symbol\":";
        appendJsonText(record, summary.symbol);
        record += ",\"kind\":";
        // Any error on the kind, not just lack of memory, gives up the record.
        if (appendJsonString(record, summary.kind) != Error::None) return {};
        // Each key carries its own comma, quotes and colon, which works because symbol and kind
        // always come first.
        const std::pair<std::string_view, uint64_t> counts[] = {
            {",\"files\":", summary.files},
            {",\"files_with_symbol\":", summary.files_with_symbol},
            {",\"dependents\":", summary.dependents},
            {",\"dependencies\":", summary.dependencies},
            {",\"twins\":", summary.twins},
            {",\"ripple\":", summary.ripple},
            {",\"comments\":", summary.comments},
            {",\"omitted\":", summary.omitted},
        };
        for (const auto& [key, value] : counts) {
            record += key;
            appendCount(record, value);
        }
        record += ",\"load_ms\":";
        appendMs(record, summary.load_ms);
        record += ",\"compute_ms\":";
        appendMs(record, summary.compute_ms);
        record += "}\n";
        return record;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Unlike formatRunRecord this catches nothing, so the caller must be ready for std::bad_alloc.
std::string formatRunSummary(const VerbRunSummary& summary) {
    std::string line;
    line.reserve(200 + summary.symbol.size());
    line += "prask: ";
    // A line feed in the symbol is a control byte and leads to quoting, which keeps the summary on
    // one line.
    if (textNeedsQuoting(summary.symbol)) {
        appendGitQuoted(line, summary.symbol);
    } else {
        line += summary.symbol;
    }
    line += " [";
    line += summary.kind;
    line += ']';
    line += kDot;
    appendCount(line, summary.files);
    line += " files (";
    appendCount(line, summary.files_with_symbol);
    line += " with symbol)";
    line += kDot;
    // Mind the near-equal labels: "dep" counts the units that use the symbol, "deps" what the
    // symbol itself uses.
    appendCount(line, summary.dependents);
    line += " dep / ";
    appendCount(line, summary.dependencies);
    line += " deps / ";
    appendCount(line, summary.twins);
    line += " twins / ";
    appendCount(line, summary.ripple);
    line += " ripple / ";
    appendCount(line, summary.comments);
    line += " comments";
    line += kDot;
    appendCount(line, summary.omitted);
    line += " omitted";
    line += kDot;
    line += "load ";
    appendMs(line, summary.load_ms);
    line += " ms";
    line += kDot;
    line += "compute ";
    appendMs(line, summary.compute_ms);
    line += " ms\n";
    return line;
}

}  // namespace prask
