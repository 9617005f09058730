// The --help guide: the verbs' questions, usage and descriptions from the verb
// table, the folded verbs, then a fixed block.
#pragma once

#include <string>

#include "front/verbs.h"

namespace prask {

std::string buildHelpGuide(const VerbTable& table);

// Writes the guide in one piece under the output budget, then finishOutput.
void writeHelpGuide(const VerbTable& table);

}  // namespace prask
