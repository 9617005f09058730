// The one table from errno values to the program's error codes, shared by every
// opener and reader in the program, and the texts users see for those codes.
#pragma once

#include <string_view>

#include "common/error.h"

namespace prask {

Error errorFromErrno(int errnum);

// The operating system's own wording for the errors a user can act on
// ("Permission denied (os error 13)"); any other code gives its name.
std::string_view osErrorText(Error error);

}  // namespace prask
