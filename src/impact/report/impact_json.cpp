// The JSON report: one object without spaces, keys in a fixed order, every
// array present. Paths are never linked here.
#include <charconv>
#include <string>

#include "common/json.h"
#include "impact/report/report_writers.h"

namespace prask {
namespace {

// A failed append becomes std::bad_alloc, the one exception formatImpactJson promises its callers.
void appendCount(std::string& out, uint64_t value) {
    if (appendJsonUint(out, value) != Error::None) throw std::bad_alloc();
}

// The rows' uint8_t flags convert to bool on the way in, so a nonzero flag of whatever value
// prints true.
void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// ,"key": before every field but the first of an object.
void appendKey(std::string& out, std::string_view key) {
    // The last byte written decides the comma, so `out` must not be empty here and an object's
    // opening brace must already stand. The key goes out unescaped and so has to be fixed text
    // that needs no escaping.
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
}

// Opens an array element's object, with the comma between elements.
void openElement(std::string& out) {
    if (out.back() != '[') out += ',';
    out += '{';
}

// Works as the first fields of an object or after others, since appendKey looks at what precedes:
// a dependent starts with the path, a dependency has its symbol before it.
void appendPathLine(std::string& out, std::string_view path, uint32_t line) {
    appendKey(out, "path");
    appendJsonText(out, path);
    appendKey(out, "line");
    appendCount(out, line);
}

}  // namespace

RenderedReport formatImpactJson(const ImpactReport& report, std::span<const std::string_view> paths,
                                std::optional<uint64_t> budget) {
    // One budget runs through all sections in the order they are written: dependents,
    // dependencies, twins, ripple, comments. Rows written early can therefore use up what later
    // ones need. Definition sites are never charged.
    RowBudget rows(budget);
    std::string out;
    out.reserve(4096);
    out += "{\"seed\":{";
    appendKey(out, "symbol");
    appendJsonText(out, report.symbol);
    appendKey(out, "kind");
    out += '"';
    out += symbolKindName(report.kind);
    out += '"';
    appendKey(out, "def");
    out += '[';
    for (const DefinitionSite& site : report.definition_sites) {
        openElement(out);
        appendPathLine(out, paths[site.document], site.line);
        appendKey(out, "generated");
        appendBool(out, site.generated);
        out += '}';
    }
    out += "]},\"direct\":{\"dependents\":[";
    for (const DependentRow& row : report.dependents) {
        const std::string_view path = paths[row.document];
        // Asked before openElement, so a row left out leaves no brace or comma behind. The same
        // order holds in the loops below.
        if (!rows.admit(path, row.unit)) continue;
        openElement(out);
        appendPathLine(out, path, row.line);
        appendKey(out, "in");
        appendJsonText(out, row.unit);
        appendKey(out, "use");
        out += '"';
        out += dependentUseName(row);
        out += '"';
        appendKey(out, "generated");
        appendBool(out, row.gen);
        out += '}';
    }
    out += "],\"dependencies\":[";
    for (const DependencyRow& row : report.dependencies) {
        const std::string_view path = paths[row.document];
        if (!rows.admit(path, row.name)) continue;
        openElement(out);
        appendKey(out, "symbol");
        appendJsonText(out, row.name);
        appendPathLine(out, path, row.line);
        out += '}';
    }
    out += "]},\"tangential\":{\"twins\":[";
    for (const TwinRow& row : report.twins) {
        const std::string_view path = paths[row.document];
        // A twin has no text, so its path alone is charged: 20 bytes cost 20 / 4 + 4 = 9.
        if (!rows.admit(path, {})) continue;
        openElement(out);
        appendKey(out, "path");
        appendJsonText(out, path);
        appendKey(out, "distance");
        char text[64];
        // std::to_chars ignores the locale, so the decimal mark is a point as JSON demands; 0.25
        // is written as 0.2500.
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, row.distance, std::chars_format::fixed, 4);
        if (error == std::errc()) out.append(text, end);
        out += '}';
    }
    out += "],\"ripple\":[";
    for (const RippleRow& row : report.ripple) {
        const std::string_view path = paths[row.document];
        if (!rows.admit(path, row.via)) continue;
        openElement(out);
        appendKey(out, "path");
        appendJsonText(out, path);
        appendKey(out, "via");
        appendJsonText(out, row.via);
        // The comma can be fixed because `via` precedes it in every element, and the number can be
        // because each ripple row is two hops away.
        out += ",\"hops\":2}";
    }
    out += "]},\"comments\":[";
    for (const CommentRow& row : report.comments) {
        const std::string_view path = paths[row.document];
        if (!rows.admit(path, row.text)) continue;
        openElement(out);
        appendPathLine(out, path, row.line);
        appendKey(out, "text");
        appendJsonText(out, row.text);
        out += '}';
    }
    out += "],\"stats\":{";
    // The totals come from the report, not from the arrays above, which may be shorter once rows
    // were left out. This table must be built after the last admit call: with 5 rows lost to the
    // caps and 3 to the budget, `omitted` is 8.
    const std::pair<std::string_view, uint64_t> counts[] = {
        {"files", report.files},
        {"with_symbol", report.files_with_symbol},
        {"dependents", report.dependents_found},
        {"dependencies", report.dependencies_found},
        {"twins", report.twins_found},
        {"ripple", report.ripple_found},
        {"comments", report.comments_found},
        {"omitted", report.omitted + rows.omitted()},
    };
    for (const auto& [key, value] : counts) {
        appendKey(out, key);
        appendCount(out, value);
    }
    appendKey(out, "short_name");
    appendBool(out, report.short_name);
    out += "},\"notes\":[";
    for (std::string_view note : report.notes) {
        // Notes are bare strings, not objects, so the comma rule of openElement is repeated here
        // without its brace.
        if (out.back() != '[') out += ',';
        appendJsonText(out, note);
    }
    out += "]}\n";
    // Hands back the budget's own count apart from the caps' losses, which the caller already has
    // in the report.
    return {std::move(out), rows.omitted()};
}

}  // namespace prask
