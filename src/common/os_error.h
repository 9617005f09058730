// The one table from errno values to the program's error codes, shared by every
// opener and reader in the program.
#pragma once

#include "common/error.h"

namespace prask {

Error errorFromErrno(int errnum);

}  // namespace prask
