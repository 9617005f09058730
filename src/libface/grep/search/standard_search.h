// The standard search of one in-memory buffer, printed grep-style: binary
// detection, the path-listing shortcut, the literal fast path or the line
// table, the heading, and what the file hands to the output sink.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libface/grep/print/output_sink.h"
#include "libface/grep/search/buffer_probes.h"
#include "libface/grep/search/candidate_plan.h"
#include "libface/grep/search/no_match_report.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"
#include "system/hyperlink_config.h"

namespace prask::grep {

// Ways to search a buffer; all print the same bytes. Searches choose the
// fastest (Auto); the others exist so tests can compare them.
enum class SearchStrategy : uint8_t {
    Auto = 0,
    LineTable = 1,       // every line tested in one table, no candidate plan, no path-listing shortcut
    CandidateLines = 2,  // lines narrowed by the candidate plan, no fast path
};

// What a walk's search reads for every file.
struct StandardSearch {
    const SearchSettings* settings = nullptr;
    const CompiledMatcher* matcher = nullptr;
    ProbeConfig prefilter;  // a literal every matching line holds
    // Every match holds one of them (none given: no such set).
    std::span<const std::string_view> required_literals;
    // Counts the files that the no-match report passes over; needed when a
    // prefilter or required literals are given.
    OutputSink* sink = nullptr;
    SearchCounters* counters = nullptr;  // the worker's statistics, kept with stats on
    const LinkConfig* links = nullptr;
    bool with_filename = true;
    bool color = false;
    bool binary_detection = true;
    bool list_paths = true;  // files with or without a match are answered by one has-match test
    SearchStrategy strategy = SearchStrategy::Auto;
    // Tests: search with this candidate plan, or with the plan of this kind
    // (every line tested when the matcher has none), instead of the chosen
    // one; the fast path where it fits.
    const CandidatePlan* forced_plan = nullptr;
    std::optional<CandidateKind> forced_kind;
};

// A file's output and how it is handed to the sink.
struct FileOutput {
    std::string output;
    uint64_t exempt = 0;
    OutputKind kind = OutputKind::File;
    bool emit = false;         // hand the output over
    bool passed_over = false;  // a binary file the files-without-match mode passed over
};

FileOutput printStandardLines(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                              std::string_view buffer);

}  // namespace prask::grep
