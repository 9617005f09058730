// The name a report shows for an enclosing unit, read from its header line
// without parsing: the identifier after "fn ", "func ", "function " or "def ",
// else the identifier just before the first '('.
#pragma once

#include <string_view>

namespace prask {

// The unit's header: its first line that, trimmed of spaces, tabs and CRs, is
// not empty, no comment ("//", "#", "/*", "*", two backslashes) and no
// decorator ('@'); empty when there is none. A view into `unit`.
std::string_view unitHeaderLine(std::string_view unit);

// The name in a trimmed header line; empty when the header names nothing
// ("func (r *T) ...", "test \"...\" {", "if (x) {").
std::string_view unitNameInHeader(std::string_view header);

}  // namespace prask
