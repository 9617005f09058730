// The grep-style printer of a buffer searched whole, for patterns that can
// match across line terminators: the buffer is searched once for match spans,
// which are then mapped to lines; every line a match covers is a selected line.
#pragma once

#include <cstdint>
#include <string_view>

#include "libface/grep/print/printer_state.h"

namespace prask::grep {

// Prints `buffer` (which starts at state.buffer_start) through the line
// writers into state.output, in every output mode but JSON Lines. Returns the
// number of selected lines printed; a count mode's count; files with a match:
// 1 when the path was printed; files without a match: 1 when a line was
// selected (the path is printed when none was).
uint64_t printWholeBuffer(PrinterState& state, std::string_view path, std::string_view buffer);

}  // namespace prask::grep
