// The provenance verb: which files a pasted text came from.
#pragma once

#include <span>
#include <string_view>

#include "common/error.h"

namespace prask {

class IoLayer;

Error runProvenanceVerb(IoLayer& io, std::span<const std::string_view> args);

}  // namespace prask
