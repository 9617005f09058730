#include "impact/definitions/symbol_kind.h"

#include <algorithm>
#include <initializer_list>

#include "common/bytes.h"
#include "impact/definitions/language_forms.h"
#include "impact/definitions/type_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

// A whole word of the line: no word byte on either side.
bool containsWord(std::string_view text, std::string_view word) {
    for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !isWordByte(byteAt(text, at - 1))) && (end == text.size() || !isWordByte(byteAt(text, end)))) {
            return true;
        }
    }
    return false;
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

size_t skipBlanksBack(std::string_view text, size_t end) {
    while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    return end;
}

// The start of the word that ends at `end`; `end` when none does.
size_t wordStartBefore(std::string_view text, size_t end) {
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
    return start;
}

// Whether a type word stands right before the name at `at`, attribute macros
// between passed over (`struct foo`, `pub(crate) struct Foo`, `struct
// __packed foo`, `struct __attribute__((aligned(8))) foo`, `class LOCKABLE
// Mutex`), or the name is given a type (`const Foo = class {`, Zig's `const
// Line = struct {`).
bool typeWordNames(std::string_view line, size_t at, size_t size) {
    size_t end = skipBlanksBack(line, at);
    for (;;) {
        size_t start = wordStartBefore(line, end);
        if (end > 0 && line[end - 1] == ')') {  // an attribute macro's arguments
            int depth = 0;
            size_t open = end;
            while (open-- > 0) {
                if (line[open] == ')') ++depth;
                if (line[open] == '(' && --depth == 0) break;
            }
            if (open == std::string_view::npos) break;
            const size_t word_end = skipBlanksBack(line, open);
            start = wordStartBefore(line, word_end);
            if (start == word_end || !isMacroCasedWord(line.substr(start, word_end - start))) break;
            end = skipBlanksBack(line, start);
            continue;
        }
        const std::string_view word = line.substr(start, end - start);
        if (word.empty()) break;
        if (isTypeWord(word)) return true;
        if (!isMacroCasedWord(word)) break;
        end = skipBlanksBack(line, start);
    }
    size_t after = at + size;
    while (after < line.size() && isBlank(byteAt(line, after))) ++after;
    if (after >= line.size() || line[after] != '=' || (after + 1 < line.size() && line[after + 1] == '=')) return false;
    ++after;
    while (after < line.size() && isBlank(byteAt(line, after))) ++after;
    // `= class {` names a type; `= type.filter(` reads a variable named so.
    const std::string_view value = line.substr(after);
    const size_t word_end = wordBytesEnd(value, 0);
    if (!isTypeWord(value.substr(0, word_end))) return false;
    size_t next = word_end;
    while (next < value.size() && isBlank(byteAt(value, next))) ++next;
    return next == value.size() || (value[next] != '.' && value[next] != '(');
}

// Whether some word-bounded occurrence of the name is named by a type word.
bool namedByTypeWord(std::string_view line, std::string_view name) {
    if (name.empty()) return false;
    for (size_t at = line.find(name); at != line.npos; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isWordByte(byteAt(line, at - 1))) || (end < line.size() && isWordByte(byteAt(line, end)))) {
            continue;
        }
        if (typeWordNames(line, at, name.size())) return true;
    }
    return false;
}

// Whether some word-bounded occurrence of the name follows the word
// `record`: a record's head, whose parentheses list its components (Java's
// `record Point(int x, int y) {`), names a type, no function.
bool namedByRecordWord(std::string_view line, std::string_view name) {
    if (name.empty()) return false;
    for (size_t at = line.find(name); at != line.npos; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isWordByte(byteAt(line, at - 1))) || (end < line.size() && isWordByte(byteAt(line, end)))) {
            continue;
        }
        if (wordBefore(line, at) == "record") return true;
    }
    return false;
}

}  // namespace

void KindEvidence::add(std::string_view line, std::string_view name, const DefinitionShape& shape) {
    switch (shape.form) {
        case DefinitionForm::Function: function = true; return;
        case DefinitionForm::Type: type = true; return;
        case DefinitionForm::Value: value = true; return;
        case DefinitionForm::Line: break;
    }
    if (namedByRecordWord(line, name)) {
        type = true;
    } else if (shape.signature || containsFunctionWord(line)) {
        function = true;
    } else if (namedByTypeWord(line, name)) {
        type = true;
    } else if (containsWord(line, "const") || containsWord(line, "let") || containsWord(line, "var") ||
               line.find('=') != line.npos) {
        value = true;
    }
}

}  // namespace prask
