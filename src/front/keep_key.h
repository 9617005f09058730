// The keep key: the bytes that tell the resident daemon which run an answer
// belongs to. Two runs share a key exactly when they run the same verb with
// the same arguments in the same directory, under the same relevant
// environment, by the same build of the executable.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

class EnvMap;
class IoLayer;

// "prask" NUL, verb NUL, realpath(".") NUL, each argument NUL, NUL "env" NUL,
// then NAME NUL VALUE NUL for each of nine variables (an absent variable and an
// empty one read alike), NUL "build" NUL, the executable's size NUL, and its
// modification time in nanoseconds (signed decimal, no NUL after it). When the
// executable cannot be found or stat'ed both numbers are "0".
// Fails when realpath(".") fails; allocation failure throws std::bad_alloc.
Result<std::string> buildKeepKey(std::string_view verb, std::span<const std::string_view> args, IoLayer& io,
                                 const EnvMap& env);

}  // namespace prask
