#include "impact/prask_verb.h"

namespace prask {

// The analysis is not built yet.
Error runPraskVerb(IoLayer&, std::span<const std::string_view>) { return Error::Unsupported; }

}  // namespace prask
