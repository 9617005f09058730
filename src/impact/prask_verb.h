// The prask verb: the impact radius of one symbol.
#pragma once

#include <span>
#include <string_view>

#include "common/error.h"

namespace prask {

class IoLayer;

Error runPraskVerb(IoLayer& io, std::span<const std::string_view> args);

}  // namespace prask
