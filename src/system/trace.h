// Trace configuration: which lenses ZODE_TRACE turns on, where diagnostics go,
// and whether trace records are JSON (ZODE_TRACE_FORMAT).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/run_state.h"

namespace prask {

struct TraceConfig {
    std::vector<std::string>* list = nullptr;  // for DiagnosticsMode::List
    DiagnosticsMode mode = DiagnosticsMode::Stderr;
    uint32_t preset_lenses = 0;
    bool preset_given = false;  // use preset_lenses instead of reading ZODE_TRACE
    bool default_json = false;  // trace format when ZODE_TRACE_FORMAT is unset
};

struct ParsedLenses {
    uint32_t lens = 0;
    std::optional<std::string_view> unknown;  // the first name that is no lens
};

// Parses a ZODE_TRACE value: names separated by TAB, SPACE or ",", letter case
// folded; "all" sets every bit and ends parsing with no unknown name.
ParsedLenses parseTraceLenses(std::string_view value);

// Fills RunState's diagnostics, lenses and trace format; may write the note
// "prask: note: TRACE names no lens '<name>'". Runs once, before any thread.
void configureTrace(const TraceConfig& config);

// Whether a run's summary and trace records are JSON: as ZODE_TRACE_FORMAT
// says when it is set, else as the verb's --json flag.
bool recordsAsJson(bool json_flag);

}  // namespace prask
