/*
 * Merges what the scan found in each document into the report, walking the documents in path order
 * whatever order the scan took them in. A first loop sums the sizes so the lists can be reserved;
 * the second moves or copies one document's findings out and then frees them. Views into the
 * findings are therefore copied into the report's arena before the release. A document's error
 * ends the walk with the report partly filled.
 */
#include "impact/analysis/findings_gathering.h"

#include <memory>
#include <utility>

#include "impact/analysis/report_limits.h"
#include "impact/files/built_copies.h"
#include "impact/languages/language_profile.h"

namespace prask {

Result<GatheredFindings> gatherFindings(ScannedFiles scanned, const AnalysisCorpus& corpus, ImpactReport& report) {
    GatheredFindings gathered;
    // The scope with its owner's and holder's names copied into the report's arena.
    auto ownScope = [&report](UnitScope scope) {
        if (!scope.owner.empty()) scope.owner = report.arena->copy(scope.owner);
        if (!scope.holder.empty()) scope.holder = report.arena->copy(scope.holder);
        return scope;
    };
    // The lists grow to their whole size at once: a doubling vector of tens
    // of thousands of rows leaves fresh pages behind each step.
    size_t dependents = 0, sites = 0, imports = 0;
    for (const std::unique_ptr<DocumentFindings>& found : scanned) {
        if (!found) continue;
        dependents += found->dependents.size();
        sites += found->sites.size();
        imports += found->imports.has_value();
    }
    gathered.imports.reserve(imports);
    report.dependents.reserve(report.dependents.size() + dependents);
    gathered.uses.reserve(dependents);
    report.definition_sites.reserve(report.definition_sites.size() + sites);
    gathered.site_places.reserve(sites);
    BuiltCopies copies(corpus.paths);
    for (uint32_t document = 0; document < corpus.paths.size(); ++document) {
        // A streamed corpus stores its findings by visiting number, so `visited_as` turns the
        // document index into the slot to read.
        const size_t number = corpus.streamed != nullptr ? corpus.streamed->visited_as[document] : document;
        if (!scanned[number]) continue;
        DocumentFindings& found = *scanned[number];
        if (found.error != Error::None) return fail(found.error);
        // Taken before the symbol check, so that a file that passes names on is kept even when it
        // does not hold the symbol.
        if (found.passes) gathered.passing.add(corpus.paths[document], std::move(*found.passes));
        if (!found.holds_symbol) {
            scanned[number].reset();
            continue;
        }
        // The marks go on the findings' own rows, so they must be set before the rows are copied
        // into the report below.
        if (copies.built(corpus.paths[document])) {
            for (DefinitionSite& site : found.sites) site.generated = 1;
            for (DependentRow& row : found.dependents) row.gen = 1;
        }
        for (DefinitionSite& site : found.sites) site.document = document;
        for (DependentRow& row : found.dependents) row.document = document;
        for (CommentRow& row : found.comments) row.document = document;
        ++report.files_with_symbol;
        report.definition_sites.insert(report.definition_sites.end(), found.sites.begin(), found.sites.end());
        for (size_t i = 0; i < found.sites.size(); ++i) {
            const bool local = found.sites[i].standing == SiteStanding::Local;
            gathered.site_places.push_back({document, found.sites[i].line, ownScope(found.site_scopes[i]),
                                            found.sites[i].generated != 0, local,
                                            local ? report.arena->copy(found.site_units[i]) : std::string_view{}});
        }
        if (found.imports) gathered.imports.add(document, std::move(*found.imports));
        for (RowUses& uses : found.uses) gathered.uses.push_back(std::move(uses));
        gathered.kinds.merge(found.kinds);
        // Adds the full count before the cap applies, so the rows cut here can still be counted as
        // omitted. With 18 comments listed and 5 more in this document, 2 are copied and the loop
        // stops at 20.
        report.comments_found += found.comments_found;
        for (const CommentRow& row : found.comments) {
            if (report.comments.size() == kMaxComments) break;
            report.comments.push_back({report.arena->copy(row.text), row.document, row.line});
        }
        std::string_view header, copied;
        for (size_t i = 0; i < found.dependents.size(); ++i) {
            DependentRow row = found.dependents[i];
            if (!row.unit.empty()) {
                // Compares address and length, not text: `row.unit` is a view into its header, and
                // its offset is a pointer difference that only holds within that same buffer.
                // Consecutive rows under one header share one arena copy. A unit of 3 bytes
                // starting 4 bytes into the header becomes `copied.substr(4, 3)`.
                if (found.headers[i].data() != header.data() || found.headers[i].size() != header.size()) {
                    header = found.headers[i];
                    copied = report.arena->copy(header);
                }
                row.unit = copied.substr(static_cast<size_t>(row.unit.data() - header.data()), row.unit.size());
            }
            row.scope = ownScope(row.scope);
            report.dependents.push_back(row);
        }
        scanned[number].reset();
    }
    return gathered;
}

}  // namespace prask
