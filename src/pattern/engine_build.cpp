#include "pattern/pattern_engine.h"

namespace prask {

Result<std::unique_ptr<PatternEngine>> buildEngine(std::string_view /*text*/, const EngineOptions& /*options*/) {
    return fail(Error::Unsupported);
}

}  // namespace prask
