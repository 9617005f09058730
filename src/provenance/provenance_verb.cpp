#include "provenance/provenance_verb.h"

namespace prask {

// The cross-parse against the codex shelf is not built yet.
Error runProvenanceVerb(IoLayer&, std::span<const std::string_view>) { return Error::Unsupported; }

}  // namespace prask
