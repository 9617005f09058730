/*
 * Serves the fold table whole or by bisection, which relies on ascending code points; the spans
 * view the table itself.
 */
#include "pattern/unicode/case_folding.h"

#include <algorithm>

#include "pattern/unicode/unicode_data.h"

namespace prask {

std::span<const SimpleCaseFoldEntry> simpleCaseFoldTable() { return unicode_data::kSimpleCaseFolds; }

std::span<const uint32_t> lookupSimpleCaseFold(uint32_t code_point) {
    const auto table = unicode_data::kSimpleCaseFolds;
    auto it = std::lower_bound(table.begin(), table.end(), code_point,
                               [](const SimpleCaseFoldEntry& entry, uint32_t cp) { return entry.code_point < cp; });
    // The search stops at the first entry not below the code point, possibly a later one.
    if (it == table.end() || it->code_point != code_point) return {};
    return it->otherMembers();
}

}  // namespace prask
