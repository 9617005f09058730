// Printing every line of a buffer as a match without testing any: for a
// pattern that matches at the start of any line.
#pragma once

#include <cstdint>
#include <string_view>

#include "libface/grep/print/printer_state.h"
#include "pattern/compiled_matcher.h"

namespace prask::grep {

// Whether every line is selected and printed whole, with nothing that needs
// the match itself: an empty pattern (own engine or literal), neither
// inverted nor whole words, printing plain lines.
bool selectsEveryLine(const SearchSettings& settings, const CompiledMatcher& matcher);

// Prints the buffer's lines (up to max_count) as matches, numbering them as
// it goes; returns how many it printed.
uint64_t printEveryLine(PrinterState& state, std::string_view path, std::string_view buffer);

}  // namespace prask::grep
