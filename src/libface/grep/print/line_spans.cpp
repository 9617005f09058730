/*
 * Prepares a printed line for span finding, by dropping CRs, spotting the unterminated last line
 * and making the scratch once, and gathers or counts what forEachLineMatch visits.
 */
#include "libface/grep/print/line_spans.h"

#include <memory_resource>

namespace prask::grep {

std::string_view withoutTrailingCr(const SearchSettings& settings, std::string_view line) {
    if (!settings.crlf) return line;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool isBufferLastLine(const PrinterState& state, std::string_view line) {
    // A last line that does have a terminator ends before buffer_end, so only an unterminated one
    // compares equal.
    return state.buffer_end != nullptr && line.data() + line.size() == state.buffer_end;
}

ScratchHalf* spanScratch(PrinterState& state, bool& usable) {
    if (!state.matcher->is_regex) {
        usable = true;
        return nullptr;
    }
    if (!state.made_span_scratch) {
        // Set before the attempt, so a failure is remembered and not retried for each line; usable
        // then tells that null from a literal matcher's.
        state.made_span_scratch = true;
        Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), *state.matcher);
        if (half) state.span_scratch.emplace(std::move(*half));
    }
    usable = state.span_scratch.has_value();
    return usable ? &*state.span_scratch : nullptr;
}

std::vector<MatchSpan> collectLineSpans(PrinterState& state, std::string_view line) {
    std::vector<MatchSpan> spans;
    forEachLineMatch(state, line, [&](MatchSpan span) {
        spans.push_back(span);
        return true;
    });
    return spans;
}

uint64_t countLineSpans(PrinterState& state, std::string_view line) {
    uint64_t count = 0;
    forEachLineMatch(state, line, [&](MatchSpan) {
        ++count;
        return true;
    });
    return count;
}

}  // namespace prask::grep
