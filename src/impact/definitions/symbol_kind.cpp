#include "impact/definitions/symbol_kind.h"

#include <algorithm>
#include <initializer_list>

#include "common/bytes.h"


namespace prask {

namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != text.npos; });
}

// A function word where a word starts: `typedef `, `undef `, `mode_fn ` and
// `xfunc ` hold none; Lisp's `(defn ` is one.
bool containsFunctionWord(std::string_view text) {
    return std::ranges::any_of(std::initializer_list<std::string_view>{"fn ", "func ", "function ", "function*", "def ", "defn "},
                               [text](std::string_view word) {
                                   for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
                                       if (at == 0 || !isWordByte(byteAt(text, at - 1))) return true;
                                   }
                                   return false;
                               });
}

}  // namespace

void KindEvidence::add(std::string_view line, const DefinitionShape& shape) {
    switch (shape.form) {
        case DefinitionForm::Function: function = true; return;
        case DefinitionForm::Type: type = true; return;
        case DefinitionForm::Value: value = true; return;
        case DefinitionForm::Line: break;
    }
    if (shape.signature || containsFunctionWord(line)) {
        function = true;
    } else if (containsAny(line, {"struct", "class", "interface", "enum", "trait", "type "})) {
        type = true;
    } else if (containsAny(line, {"const", "let ", "var ", "="})) {
        value = true;
    }
}

}  // namespace prask
