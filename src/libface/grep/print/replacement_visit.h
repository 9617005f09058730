// The body of forEachReplacedMatch (replacement.h).
#pragma once

#include "libface/grep/print/line_spans.h"
#include "search/match_entry.h"

namespace prask::grep {

// Rejected matches are visited too, with replaced false, so that the visitor can copy the byte the
// scan steps over.
template <typename Visit>
void forEachReplacedMatch(PrinterState& state, std::string_view line, Visit&& visit) {
    if (state.capture == nullptr) return;
    CaptureSearch& capture = *state.capture;
    // At least two slots, because the whole match is read from the first two whatever slotCount
    // says.
    std::vector<int64_t> slots(capture.slotCount() < 2 ? 2 : capture.slotCount(), kNoSlot);
    bool last = isBufferLastLine(state, line);
    // Needed because previous_end starts at 0, where an empty match would otherwise seem to touch
    // an earlier replacement.
    bool first = true;
    uint64_t previous_end = 0;
    uint64_t start = 0;
    while (start <= line.size() && capture.findCaptures(line, start, slots)) {
        if (slots[0] < 0 || slots[1] < slots[0] || static_cast<uint64_t>(slots[0]) < start ||
            static_cast<uint64_t>(slots[1]) > line.size())
            return;  // a match outside what was asked for would never end the scan
        CaptureHit hit{static_cast<uint64_t>(slots[0]), static_cast<uint64_t>(slots[1])};
        bool empty = hit.start == hit.end;
        bool replaced = !(state.settings.word && !isWholeWordAt(state.settings.unicode, line, hit.start, hit.end)) &&
                        !(empty && !first && hit.start == previous_end) && !(empty && hit.start == line.size() && last);
        if (replaced) {
            first = false;
            previous_end = hit.end;
        }
        if (!visit(hit, replaced, std::span<const int64_t>(slots))) return;
        // A match 2 to 5 resumes at 5 when replaced, but at 3 when the word test rejected it, so
        // an overlapping match can still be found. The one-byte step also keeps empty matches from
        // repeating forever.
        start = replaced && !empty ? hit.end : hit.start + 1;
    }
}

}  // namespace prask::grep
