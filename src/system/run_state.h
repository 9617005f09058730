// RunState: the one process-wide record written by the front end and read by
// the verbs and printers. It is constant-initialised and trivially
// destructible, so exit() from any thread is safe while it is in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/spin_lock.h"
#include "system/hyperlink_config.h"

namespace prask {

// The trace lenses chosen by ZODE_TRACE, one bit each.
enum class TraceLens : uint32_t {
    Amend = 1u << 0,
    Journal = 1u << 1,
    Reconcile = 1u << 2,
    Warm = 1u << 3,
    Rank = 1u << 4,
    Index = 1u << 5,
    Query = 1u << 6,
    Session = 1u << 7,
    Fault = 1u << 8,
    Link = 1u << 9,
    Walk = 1u << 10,
};

// Where notes, warnings and trace lines go.
enum class DiagnosticsMode : uint8_t {
    Stderr = 0,   // whole lines under the process-wide standard-error lock
    Discard = 1,  // the library face
    List = 2,     // appended to an in-memory list
};

struct DiagnosticsChannel {
    std::vector<std::string>* list = nullptr;  // for DiagnosticsMode::List, owned by the caller
    DiagnosticsMode mode = DiagnosticsMode::Stderr;
};

// The tee of standard output into the keep capture. Armed when `list` is
// present; `torn` marks a capture that missed bytes and must not be offered.
struct KeepCapture {
    std::string* list = nullptr;
    SpinLock lock;
    bool torn = false;
};

struct KeepOffer;  // pending keep offer, owned by RunState while pending

struct RunState {
    KeepOffer* offer = nullptr;
    uint32_t lens = 0;
    DiagnosticsChannel diagnostics;
    KeepCapture capture;
    uint8_t trace_format = 0;  // 1: trace records are JSON
    LinkConfig link_config;    // written once by configureHyperlinks
};

extern constinit RunState runState;

inline bool traceOn(TraceLens lens) { return (runState.lens & static_cast<uint32_t>(lens)) != 0; }

// Two process-wide bytes read by the charter loader.
struct CharterSwitches {
    uint8_t report_errors = 0;  // a charter error ends the run (set by the front end)
    uint8_t no_config = 0;      // "--no-config" stood before any "--"
};

extern constinit CharterSwitches charterSwitches;

}  // namespace prask
