/*
 * Collects hints on whether a symbol is a function, a type or a value, one definition line at a
 * time. Flags are only ever set, so evidence from several lines adds up.
 */
#include "impact/symbol_kind.h"

#include <algorithm>
#include <initializer_list>


namespace prask {

namespace {

// Finds substrings, not whole words: "struct" also matches inside "construct".
bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != text.npos; });
}

// The function words; "typedef " holds no "def ".
bool containsFunctionWord(std::string_view text) {
    if (containsAny(text, {"fn ", "func ", "function "})) return true;
    // Searching on from at + 1 lets a real "def " after a typedef count; at < 4 keeps at - 4 from
    // wrapping.
    for (size_t at = text.find("def "); at != text.npos; at = text.find("def ", at + 1)) {
        if (at < 4 || text.substr(at - 4, 4) != "type") return true;
    }
    return false;
}

}  // namespace

void KindEvidence::add(std::string_view line, const DefinitionShape& shape) {
    switch (shape.form) {
        case DefinitionForm::Function: function = true; return;
        case DefinitionForm::Type: type = true; return;
        case DefinitionForm::Value: value = true; return;
        case DefinitionForm::Line: break;
    }
    // The first match wins: "type F = func (" is a function, though it also holds "type " and "=".
    if (shape.signature || containsFunctionWord(line)) {
        function = true;
    } else if (containsAny(line, {"struct", "class", "interface", "enum", "trait", "type "})) {
        type = true;
    } else if (containsAny(line, {"const", "let ", "var ", "="})) {
        value = true;
    }
}

}  // namespace prask
