// The verbs of prask, their retired names and exit statuses.
#pragma once

#include "front/verbs.h"

namespace prask {

const VerbTable& praskVerbTable();

}  // namespace prask
