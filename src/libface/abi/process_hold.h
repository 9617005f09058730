// What the library changes in its host process while any handle is open:
// SIGPIPE and SIGIO get a do-nothing handler (a write to a closed pipe then
// fails with EPIPE instead of ending the host), and the diagnostics channel
// discards, so nothing of the engine reaches the host's standard error.
//
// Handles share one process-wide count under a lock: the first hold installs
// the handlers and remembers the host's, the last release puts the host's
// back, whatever the order and threads in which handles come and go. The
// trace settings are applied once, by the first hold of the process.
#pragma once

namespace prask::libface {

class ProcessHold {
public:
    ProcessHold();
    ~ProcessHold();
    ProcessHold(const ProcessHold&) = delete;
    ProcessHold& operator=(const ProcessHold&) = delete;
};

}  // namespace prask::libface
