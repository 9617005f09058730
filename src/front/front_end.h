// The front end: decides what one run of prask does and dispatches to a verb.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "front/verbs.h"

namespace prask {

class IoLayer;
class EnvMap;

// What process entry hands to the front end.
struct StartupRecord {
    char** environment = nullptr;
    uint64_t environment_count = 0;
    char** argv = nullptr;  // program path first
    uint64_t argc = 0;
    IoLayer* io = nullptr;
    const EnvMap* env_map = nullptr;
};

// Sets up the trace, notes --no-config, answers --help/--version/--schema,
// sets the output budget, resolves the verb (prask is implied when the first
// word is no verb), and runs it. Returns the verb's error code. Does not return
// for an unknown or folded verb (status 2).
Error runFrontEnd(const StartupRecord& startup, const VerbTable& table);

}  // namespace prask
