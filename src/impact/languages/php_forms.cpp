#include "impact/languages/php_forms.h"

#include <array>

#include "common/bytes.h"

namespace prask {

namespace {

constexpr std::array<std::string_view, 3> kModifiers = {"abstract", "final", "readonly"};
constexpr std::array<std::string_view, 4> kTypeWords = {"class", "interface", "trait", "enum"};

// The text after `word` and its blanks, when the text starts with that word.
std::optional<std::string_view> afterWord(std::string_view text, std::string_view word) {
    if (!text.starts_with(word) || text.size() == word.size() || !isBlank(byteAt(text, word.size()))) {
        return std::nullopt;
    }
    size_t at = word.size();
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return text.substr(at);
}

}  // namespace

std::optional<DefinitionShape> ratePhpTypeHead(std::string_view s, std::string_view name, bool) {
    for (std::string_view modifier : kModifiers) {
        if (std::optional<std::string_view> rest = afterWord(s, modifier)) s = *rest;
    }
    for (std::string_view word : kTypeWords) {
        std::optional<std::string_view> rest = afterWord(s, word);
        if (!rest || !rest->starts_with(name)) continue;
        if (rest->size() > name.size() && isWordByte(byteAt(*rest, name.size()))) return std::nullopt;
        return DefinitionShape{3, false, DefinitionForm::Type};
    }
    return std::nullopt;
}

}  // namespace prask
