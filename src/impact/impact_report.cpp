/*
 * Turns a symbol kind into its fixed lower-case word, with "unknown" for a kind no case returns.
 */
#include "impact/impact_report.h"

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

}  // namespace prask
