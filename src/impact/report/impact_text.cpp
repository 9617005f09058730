// The text report: one line per row, sections in priority order, no blank
// lines. Paths carry hyperlinks when links are on; a path holding a control
// byte is quoted instead (path_line.h), and so is a text from outside (the
// symbol, a name or a comment of a file) that holds one or is no UTF-8.
#include <charconv>
#include <string>

#include "common/json.h"
#include "common/quoted_text.h"
#include "front/path_line.h"
#include "impact/report/report_writers.h"

namespace prask {
namespace {

// A failed append becomes std::bad_alloc, which formatImpactText lets through to its caller.
void appendCount(std::string& out, uint64_t value) {
    if (appendJsonUint(out, value) != Error::None) throw std::bad_alloc();
}

// Rounds to `digits` places whatever the locale: 0.126 with 2 digits becomes 0.13. If the number
// does not fit the buffer, nothing is appended.
void appendFixed(std::string& out, double value, int digits) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    if (error == std::errc()) out.append(text, end);
}

// Appends a text from outside the program as the report writes it.
void appendText(std::string& out, std::string_view text) {
    // Most texts take the plain path; quoting only those that need it keeps ordinary names
    // readable as they stand in the source.
    if (!textNeedsQuoting(text)) {
        out += text;
        return;
    }
    appendGitQuoted(out, text);
}

// "NAME (K of FOUND):" or "NAME (K):".
void writeHeader(std::string& out, std::string_view name, uint64_t kept, std::optional<uint64_t> found) {
    out += name;
    out += " (";
    appendCount(out, kept);
    // Tests whether a total was given, not whether it is nonzero: a total of 0 would still print
    // "of 0".
    if (found) {
        out += " of ";
        appendCount(out, *found);
    }
    out += "):\n";
}

}  // namespace

RenderedReport formatImpactText(const ImpactReport& report, std::span<const std::string_view> paths,
                                std::optional<uint64_t> budget) {
    // Charged in the order of this report, where comments come before twins and ripple. The JSON
    // report charges them last, so the same budget can keep different rows in the two formats.
    RowBudget rows(budget);
    std::string out;
    out.reserve(4096);
    out += "prask ";
    appendText(out, report.symbol);
    out += "  [";
    out += symbolKindName(report.kind);
    out += "]\nseed:\n";
    // The seed section is always printed, with this line in place of rows, while the other
    // sections vanish when empty.
    if (report.definition_sites.empty()) out += "  (no definition site found)\n";
    for (const DefinitionSite& site : report.definition_sites) {
        out += "  ";
        out += formatPathLine(paths[site.document], site.line);
        if (site.generated) out += "  [gen]";
        out += '\n';
    }
    if (!report.dependents.empty()) {
        // The header counts the rows before the budget is applied. With 40 rows kept of 120 found
        // and 10 refused by the budget, it says "(40 of 120)" above 30 lines; the omitted line at
        // the end accounts for the rest.
        writeHeader(out, "direct dependents", report.dependents.size(), report.dependents_found);
        for (const DependentRow& row : report.dependents) {
            const std::string_view path = paths[row.document];
            // Asked before the indent is written, so a refused row leaves no partial line.
            if (!rows.admit(path, row.unit)) continue;
            out += "  ";
            out += formatPathLine(path, row.line);
            // A use outside any named unit has no name to show, so the whole "in" part goes.
            if (!row.unit.empty()) {
                out += "  in ";
                appendText(out, row.unit);
            }
            out += "  [";
            out += dependentUseName(row);
            out += row.gen ? " gen]\n" : "]\n";
        }
    }
    if (!report.dependencies.empty()) {
        // No total is passed, so this header shows only the number of rows the report holds.
        writeHeader(out, "direct dependencies", report.dependencies.size(), std::nullopt);
        for (const DependencyRow& row : report.dependencies) {
            const std::string_view path = paths[row.document];
            if (!rows.admit(path, row.name)) continue;
            out += "  ";
            appendText(out, row.name);
            out += "  ";
            out += formatPathLine(path, row.line);
            out += '\n';
        }
    }
    if (!report.comments.empty()) {
        writeHeader(out, "comments", report.comments.size(), report.comments_found);
        for (const CommentRow& row : report.comments) {
            const std::string_view path = paths[row.document];
            // The charge is for the comment's raw bytes; quoting may make the printed line longer
            // than what was paid for.
            if (!rows.admit(path, row.text)) continue;
            out += "  ";
            out += formatPathLine(path, row.line);
            out += "  ";
            appendText(out, row.text);
            out += '\n';
        }
    }
    // One buffer serves every formatRowPath call of the next two sections. Each result is appended
    // to `out` before the buffer is handed over again, an order to keep.
    std::string storage;
    if (!report.twins.empty()) {
        writeHeader(out, "tangential twins", report.twins.size(), std::nullopt);
        for (const TwinRow& row : report.twins) {
            const std::string_view path = paths[row.document];
            if (!rows.admit(path, {})) continue;
            out += "  ";
            out += formatRowPath(storage, path);
            out += "  dist=";
            appendFixed(out, row.distance, 2);
            out += '\n';
        }
    }
    if (!report.ripple.empty()) {
        writeHeader(out, "tangential ripple", report.ripple.size(), report.ripple_found);
        for (const RippleRow& row : report.ripple) {
            const std::string_view path = paths[row.document];
            if (!rows.admit(path, row.via)) continue;
            out += "  ";
            out += formatRowPath(storage, path);
            out += "  via ";
            appendText(out, row.via);
            out += " (hops=2)\n";
        }
    }
    // Read only after the last section has asked the budget, or refused rows would be missing from
    // the sum. Caps and budget are added together, and a sum of zero prints no line.
    if (const uint64_t omitted = report.omitted + rows.omitted(); omitted != 0) {
        out += "omitted: ";
        appendCount(out, omitted);
        out += '\n';
    }
    // Notes are neither charged nor dropped, so they appear even under a budget of 0.
    for (std::string_view note : report.notes) {
        out += "note: ";
        appendText(out, note);
        out += '\n';
    }
    return {std::move(out), rows.omitted()};
}

}  // namespace prask
