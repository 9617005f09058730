/*
 * Rates a PHP statement by its leading words. When not in a body it is first tried as a property
 * without a value; then, with its modifiers taken off, as a type's head. Both ways compare the
 * whole name, and a statement that fits neither gives none.
 */
#include "impact/languages/php_forms.h"

#include <array>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr std::array<std::string_view, 3> kModifiers = {"abstract", "final", "readonly"};
constexpr std::array<std::string_view, 4> kTypeWords = {"class", "interface", "trait", "enum"};
constexpr std::array<std::string_view, 6> kPropertyWords = {"var", "public", "private", "protected", "static",
                                                            "readonly"};

// The text after `word` and its blanks, when the text starts with that word.
std::optional<std::string_view> afterWord(std::string_view text, std::string_view word) {
    // A blank must follow, so `classes` does not pass for `class`, and a text that ends with the
    // word gives none.
    if (!text.starts_with(word) || text.size() == word.size() || !isBlank(byteAt(text, word.size()))) {
        return std::nullopt;
    }
    size_t at = word.size();
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return text.substr(at);
}

// Whether the statement declares the property `name` without a value:
// its words (`protected`, `static`, ...), a type perhaps (`?int`,
// `\Foo\Bar`, `int|string`), then `$name` among those it lists before ';'.
bool declaresProperty(std::string_view s, std::string_view name) {
    bool worded = false;
    for (bool more = true; more;) {
        more = false;
        for (std::string_view word : kPropertyWords) {
            if (std::optional<std::string_view> rest = afterWord(s, word)) {
                s = *rest;
                worded = more = true;
            }
        }
    }
    // At least one property word is needed; a plain `$a;` is an expression.
    if (!worded) return false;
    // The type is whatever runs up to the first blank. In `public function f($a);` that takes
    // `function`, and `f(` then fails the '$' test below.
    if (!s.starts_with('$')) {  // the type
        const size_t end = s.find_first_of(" \t");
        if (end == std::string_view::npos) return false;
        s = s.substr(end);
        while (!s.empty() && isBlank(byteAt(s, 0))) s.remove_prefix(1);
    }
    // `$a, $b;`: each listed name ends at ',' or ';'.
    for (;;) {
        if (!s.starts_with('$')) return false;
        s.remove_prefix(1);
        size_t end = 0;
        while (end < s.size() && isWordByte(byteAt(s, end))) ++end;
        // `name` is compared without the '$', which was removed above.
        const bool named = s.substr(0, end) == name;
        s = s.substr(end);
        while (!s.empty() && isBlank(byteAt(s, 0))) s.remove_prefix(1);
        if (s.starts_with(';')) return named;
        // For `prev` in `$next, $prev;` the first name misses and its ',' leads on to the second,
        // which ends at ';'. A name followed by '=' has a value and gives false.
        if (!s.starts_with(',') || named) return named && s.starts_with(',');
        s.remove_prefix(1);
        while (!s.empty() && isWhitespace(byteAt(s, 0))) s.remove_prefix(1);
    }
}

}  // namespace

std::optional<DefinitionShape> ratePhpStatement(std::string_view s, std::string_view name, bool in_body) {
    // Inside a function `static $n;` declares a local, with the same words as a property.
    if (!in_body && declaresProperty(s, name)) return DefinitionShape{3, false, DefinitionForm::Value};
    for (std::string_view modifier : kModifiers) {
        if (std::optional<std::string_view> rest = afterWord(s, modifier)) s = *rest;
    }
    for (std::string_view word : kTypeWords) {
        std::optional<std::string_view> rest = afterWord(s, word);
        if (!rest || !rest->starts_with(name)) continue;
        // `class PoolConfig` heads another type than `Pool`, and no other type word can match, so
        // the answer is none at once.
        if (rest->size() > name.size() && isWordByte(byteAt(*rest, name.size()))) return std::nullopt;
        return DefinitionShape{3, false, DefinitionForm::Type};
    }
    return std::nullopt;
}

}  // namespace prask
