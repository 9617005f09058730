// Replacement templates: each match of a printed line is replaced by the
// template, in which "$" references insert the match's capture groups.
//
//   "$$" and "${}"        a single "$"
//   "$NAME", "${NAME}"    group NAME (all digits: a group number); NAME after
//                         a bare "$" is a run of [A-Za-z0-9_], and "${" without
//                         a closing "}" runs to the end of the template
//   "$" at the end or before any other byte: a single "$"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"

namespace prask::grep {

inline constexpr int64_t kNoSlot = -1;  // the group took no part in the match

// A matcher that reports capture groups: two slots per group (start, end),
// group 0 being the whole match.
class CaptureSearch {
public:
    virtual ~CaptureSearch() = default;
    virtual uint64_t slotCount() const = 0;
    // The leftmost match at or after `start`, its slots filled; false: none.
    virtual bool findCaptures(std::string_view line, uint64_t start, std::span<int64_t> slots) = 0;
    // The number of the group called `name`; none: no such group.
    virtual std::optional<uint64_t> groupNumber(std::string_view name) const = 0;
};

// Appends the template's expansion for one match. A group inserts the line's
// bytes between its slots only when both are set and start <= end <= the
// line's length; a group number beyond 32 bits, or one past the slots,
// inserts nothing.
void expandReplacement(const CaptureSearch& capture, std::string& out, std::string_view replacement,
                       std::string_view line, std::span<const int64_t> slots);

struct ReplacedLine {
    std::string text;
    std::vector<uint64_t> starts;  // where each expansion starts in text
};

// The line with its matches replaced. Skipped: matches that fail the
// whole-word test under `word`, an empty match touching the previous
// replacement, and an empty match at the end of the buffer's last line.
// Without a capture search the line comes back unchanged with no starts.
ReplacedLine replaceLineMatches(PrinterState& state, std::string_view replacement, std::string_view line);

// A match found by the capture search that replaceLineMatches would replace.
struct CaptureHit {
    uint64_t start = 0;
    uint64_t end = 0;
};

// Visits the matches replaceLineMatches replaces, with their slots, until
// `visit` returns false.
template <typename Visit>
void forEachReplacedMatch(PrinterState& state, std::string_view line, Visit&& visit);

}  // namespace prask::grep

#include "libface/grep/print/replacement_visit.h"
