// A stable text form of NFA programs for tests and the probe: "start N", then one state a line: its index, kind
// and payload, "-> N" for its successor ("split A B": A preferred); byte sets as ranges of hex bytes.
#pragma once

#include <string>

#include "pattern/forms/nfa.h"

namespace prask {

std::string dumpNfaProgram(const NfaProgram& program);

}  // namespace prask
