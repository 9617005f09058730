#include "impact/definitions/import_aliases.h"

#include <algorithm>

#include "common/bytes.h"

namespace prask {

namespace {

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return at;
}

}  // namespace

bool isImportAlias(std::string_view line, std::string_view name, const LanguageProfile& language) {
    if (language.module_calls.empty() || name.empty()) return false;
    size_t equals = line.find('=');
    while (equals != std::string_view::npos && equals + 1 < line.size() &&
           (line[equals + 1] == '=' || line[equals + 1] == '>')) {
        equals = line.find('=', equals + 2);
    }
    if (equals == std::string_view::npos) return false;
    const std::string_view value = line.substr(skipBlanks(line, equals + 1));
    if (std::ranges::none_of(language.module_calls, [value](std::string_view call) { return value.starts_with(call); })) {
        return false;
    }
    // The name is bound on the left: `const X =`, `const { a, X } =`.
    for (size_t at = line.find(name); at != std::string_view::npos && at < equals; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !isWordByte(byteAt(line, at - 1))) && (end == line.size() || !isWordByte(byteAt(line, end)))) {
            return true;
        }
    }
    return false;
}

}  // namespace prask
