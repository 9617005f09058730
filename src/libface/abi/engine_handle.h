// The handle abiOpen gives out: the index of its roots, the system services
// it reads the clock through, and its share of the process set-up.
#pragma once

#include <memory>

#include "libface/abi/process_hold.h"
#include "store/state/engine_state.h"
#include "system/io_layer.h"

// Declared by prask.h in the global namespace, opaque to callers. Members are
// released bottom up: the index first, the host's signal handlers last.
struct EngineHandle {
    prask::libface::ProcessHold hold;
    prask::IoLayer io;
    std::unique_ptr<prask::store::EngineState> state;
};
