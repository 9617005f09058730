// The --schema contract: one JSON object on one line describing the verbs,
// their operands and flags, the retired verbs, the policies, the channels, the
// trace switches and the exit codes. Built from the verb table.
#pragma once

#include <string>

#include "front/verbs.h"

namespace prask {

std::string buildSchema(const VerbTable& table);

// Writes the contract in one piece under the output budget, then finishOutput.
void writeSchema(const VerbTable& table);

}  // namespace prask
