// Lists held in one environment variable (ZODE_ROOTS, ZODE_SKIP): pieces
// separated by space, ',' or ':'. Runs of separators act as one and empty
// pieces are dropped, so "::" or "" hold no piece at all.
#pragma once

#include <string_view>

namespace prask {

constexpr bool isEnvListSeparator(char c) { return c == ' ' || c == ',' || c == ':'; }

// Calls visit(piece) for each piece in order; stops early when visit returns false.
template <typename Visit>
void forEachEnvListPiece(std::string_view text, Visit&& visit) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isEnvListSeparator(text[at])) ++at;
        size_t start = at;
        while (at < text.size() && !isEnvListSeparator(text[at])) ++at;
        if (at > start && !visit(text.substr(start, at - start))) return;
    }
}

}  // namespace prask
