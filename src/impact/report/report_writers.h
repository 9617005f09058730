// The bytes the prask verb prints: the text report or the one-object JSON
// report for standard output, and the run summary for the diagnostics
// channel. The writers render rows in the order the analysis left them; a
// budget only leaves rows out, it never reorders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "impact/report/impact_report.h"

namespace prask {

struct RenderedReport {
    std::string bytes;            // the whole report, ready for one write
    uint64_t budget_omitted = 0;  // rows the budget kept out
};

// A soft cap in tokens: each row of the budgeted sections costs
// (path bytes + text bytes) / 4 + 4, and a row that would take the running
// cost past the budget is left out, while later, cheaper rows may still fit.
class RowBudget {
public:
    explicit RowBudget(std::optional<uint64_t> budget) : budget_(budget) {}

    // Whether the row goes out; charges it when it does, counts it when not.
    bool admit(std::string_view path, std::string_view text);

    uint64_t omitted() const { return omitted_; }

private:
    std::optional<uint64_t> budget_;
    uint64_t running_ = 0;
    uint64_t omitted_ = 0;
};

// `paths` are the corpus paths the rows index. A text (the symbol, a name, a
// comment) that holds a control byte other than tab, or bytes that are not
// UTF-8, is written quoted as a path that holds a control byte is
// (common/quoted_text.h); others as they are. Throws std::bad_alloc.
RenderedReport formatImpactText(const ImpactReport& report, std::span<const std::string_view> paths,
                                std::optional<uint64_t> budget);

// One object and a line feed; every text from a file is made valid UTF-8.
// Throws std::bad_alloc.
RenderedReport formatImpactJson(const ImpactReport& report, std::span<const std::string_view> paths,
                                std::optional<uint64_t> budget);

// The JSON run record, one line ending in "\n"; empty when memory ran out.
std::string formatRunRecord(const VerbRunSummary& summary);

// The text summary line, ending in "\n", its symbol quoted as the report's
// texts are. Throws std::bad_alloc.
std::string formatRunSummary(const VerbRunSummary& summary);

}  // namespace prask
