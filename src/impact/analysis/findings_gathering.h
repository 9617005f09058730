// The gathering of what the scan of each document found, in document order,
// as one pass over the documents would have left it: the report's definition
// sites, dependent rows, comments and counts, their texts copied into the
// report's arena, and beside them what the dependents' judgement reads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/corpus_scan.h"
#include "impact/analysis/document_findings.h"
#include "impact/analysis/imports_by_document.h"
#include "impact/definitions/symbol_kind.h"
#include "impact/reach/passing_files.h"
#include "impact/reach/unit_scope.h"
#include "impact/report/impact_report.h"

namespace prask {

// Where a definition site stands, for the judgement of who can reach it.
struct SitePlace {
    uint32_t document;
    uint32_t line;
    UnitScope scope;
    bool generated;
    bool local;                   // a local in a function's body
    std::string_view local_unit;  // that function's name
};

// What the gathering hands on beside the report's rows.
struct GatheredFindings {
    KindEvidence kinds;
    std::vector<SitePlace> site_places;  // of every definition site, in document order
    ImportsByDocument imports;           // of the files with sites or dependents
    std::vector<RowUses> uses;           // what qualifies each dependent row's hits, in the rows' order
    PassingFiles passing;                // the files that pass names on, read by the scan
};

// Lets each document's findings go once gathered. An error the scan of a
// document met is the first one in document order.
Result<GatheredFindings> gatherFindings(ScannedFiles scanned, const AnalysisCorpus& corpus, ImpactReport& report);

}  // namespace prask
