/*
 * Rates a call with a trailing block as no definition and leaves other statements without a
 * rating.
 */
#include "impact/languages/swift_forms.h"

#include "impact/languages/kotlin_forms.h"

namespace prask {

std::optional<DefinitionShape> rateSwiftStatement(std::string_view s, std::string_view name, bool /*in_body*/) {
    if (callsWithTrailingBlock(s, name)) return DefinitionShape{};
    return std::nullopt;
}

}  // namespace prask
