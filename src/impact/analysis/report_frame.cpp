/*
 * Opens and closes a report around the steps that fill it. `openReport` comes first; `closeReport`
 * needs the sections already cut and their found counts set, since it derives `omitted` from the
 * difference. `noteBuiltinSkips` reads the definition sites, so it belongs after they are
 * gathered.
 */
#include "impact/analysis/report_frame.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "impact/analysis/report_limits.h"
#include "impact/neighbours/common_names.h"

namespace prask {
namespace {

constexpr std::string_view kShortNameNote =
    "short/common name \xE2\x80\x94 dependents may be broad; prefer a qualified form";
constexpr std::string_view kNoDefinitionNote =
    "no definition site found \xE2\x80\x94 the symbol may be external, declared outside the searched roots, or a "
    "partial name";

// "not read: dist/, build/ — 3 folders that a built-in rule skips".
std::string builtinSkipsNote(const BuiltinSkips& skips) {
    std::string note = "not read: ";
    for (size_t i = 0; i < kDefaultSkipDirs.size(); ++i) {
        // Bit i of `names` stands for entry i of `kDefaultSkipDirs`: a value of 5 lists entries 0
        // and 2.
        if ((skips.names >> i & 1) == 0) continue;
        // The opening "not read: " is 10 characters long, so the first name gets no comma before
        // it.
        if (note.size() > 10) note += ", ";
        note.append(kDefaultSkipDirs[i]).push_back('/');
    }
    note += " \xE2\x80\x94 " + std::to_string(skips.directories) +
            (skips.directories == 1 ? " folder that a built-in rule skips" : " folders that a built-in rule skips");
    return note;
}

// Under 3 characters is always short, 3 or 4 only when `isShortName` agrees, and 5 or more never.
bool isShortSymbol(std::string_view symbol) {
    if (symbol.size() < 3) return true;
    return symbol.size() <= 4 && isShortName(symbol);
}

}  // namespace

ImpactReport openReport(std::string_view symbol) {
    ImpactReport report;
    report.short_name = isShortSymbol(symbol);
    if (report.short_name) report.notes.push_back(kShortNameNote);
    return report;
}

void closeReport(ImpactReport& report, std::string_view symbol, size_t files) {
    // The kind and the choice of the seed's body saw every site; the report
    // lists the first ones, as many as dependents, and counts the rest omitted.
    const uint64_t sites_found = report.definition_sites.size();
    if (sites_found > kMaxDefinitionSites) report.definition_sites.resize(kMaxDefinitionSites);
    // With 55 sites, 40 stay and 15 count as omitted. The `min` keeps a section with more rows
    // than its found count at 0, where a plain unsigned subtraction would wrap to a huge number.
    report.omitted = (sites_found - report.definition_sites.size()) +
                     (report.dependents_found - report.dependents.size()) +
                     (report.dependencies_found - std::min<uint64_t>(report.dependencies_found,
                                                                     report.dependencies.size())) +
                     (report.comments_found - report.comments.size()) + (report.twins_found - report.twins.size()) +
                     (report.ripple_found - std::min<uint64_t>(report.ripple_found, report.ripple.size()));
    if (report.definition_sites.empty()) report.notes.push_back(kNoDefinitionNote);
    report.symbol = report.arena->copy(symbol);
    report.files = files;
}

void noteBuiltinSkips(ImpactReport& report, const BuiltinSkips& skips) {
    if (!report.definition_sites.empty() || skips.names == 0) return;
    // The note is built in a temporary string, so its text is copied into the arena to last as
    // long as the report's.
    report.notes.push_back(report.arena->copy(builtinSkipsNote(skips)));
}

}  // namespace prask
