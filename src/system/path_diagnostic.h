// Per-path messages: "prask: <path>: <text>" on the diagnostics channel, for
// a file a user named that could not be used. Advisory: the caller goes on.
#pragma once

#include <string_view>

namespace prask {

// Writes "prask: " + path + ": " + text + "\n" as one line. Path and text go
// out byte for byte (no escaping, no UTF-8 repair). Never fails: a line that
// cannot be written or stored is lost.
void emitPathDiagnostic(std::string_view path, std::string_view text);

}  // namespace prask
