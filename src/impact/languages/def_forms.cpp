/*
 * Reads the text of a `def` line in two independent steps, both by plain prefix scans that return
 * views into the caller's text, so the results live no longer than that text.
 */
#include "impact/languages/def_forms.h"

#include <array>
#include <optional>

#include "common/bytes.h"

namespace prask {

namespace {

constexpr std::array<std::string_view, 6> kVisibilityWords = {
    "private", "protected", "public", "module_function", "private_class_method", "public_class_method"};

// Returns `at` itself when no name starts there, at the end or on a digit; defMethodName tests for
// that to give up.
size_t identifierEnd(std::string_view text, size_t at) {
    if (at >= text.size() || isAsciiDigit(byteAt(text, at))) return at;
    while (at < text.size() && isWordByte(byteAt(text, at))) ++at;
    return at;
}

}  // namespace

std::string_view skipDefVisibility(std::string_view line) {
    for (std::string_view word : kVisibilityWords) {
        // The blank after the word keeps `private` from matching `private_class_method x`, so the
        // order of the list does not matter.
        if (!line.starts_with(word) || line.size() == word.size() || !isBlank(byteAt(line, word.size()))) continue;
        size_t at = word.size();
        while (at < line.size() && isBlank(byteAt(line, at))) ++at;
        return line.substr(at);
    }
    return line;
}

std::string_view defMethodName(std::string_view after_def) {
    size_t end = identifierEnd(after_def, 0);
    if (end == 0) return {};
    size_t start = 0;
    // In `self.build(x)` the first scan ends at 4, so the name runs from 5 to 10; only one
    // receiver is skipped.
    if (end < after_def.size() && after_def[end] == '.') {
        start = end + 1;
        end = identifierEnd(after_def, start);
        if (end == start) return {};
    }
    // `def value=(v)` names value=; `def value = v`, an endless method, names value.
    if (end < after_def.size() && (after_def[end] == '?' || after_def[end] == '!' || after_def[end] == '=')) {
        // An '=' that begins `==`, `=~` or `=>` is left out of the name.
        const bool comparison = after_def[end] == '=' && end + 1 < after_def.size() &&
                                (after_def[end + 1] == '=' || after_def[end + 1] == '~' || after_def[end + 1] == '>');
        if (!comparison) ++end;
    }
    return after_def.substr(start, end - start);
}

}  // namespace prask
