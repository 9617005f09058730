/*
 * Gives the report writers their fixed words for a symbol's kind and a row's use.
 */
#include "impact/report/impact_report.h"

namespace prask {

std::string_view symbolKindName(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Function: return "function";
        case SymbolKind::Type: return "type";
        case SymbolKind::Value: return "value";
        case SymbolKind::Unknown: break;
    }
    return "unknown";
}

std::string_view dependentUseName(const DependentRow& row) {
    // The order matters when both flags are set: such a row is a "def".
    if (row.def) return "def";
    if (row.str) return "str";
    return "use";
}

}  // namespace prask
