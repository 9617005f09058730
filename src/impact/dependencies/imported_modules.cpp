/*
 * Cuts a body into lines and hands each, trimmed, to the language's callback, which appends to one
 * list while a flag carries the grouped-import state between lines.
 */
#include "impact/dependencies/imported_modules.h"

#include <algorithm>

#include "common/bytes.h"

namespace prask {

std::vector<std::string_view> importedModules(std::string_view body, const LanguageProfile& language) {
    std::vector<std::string_view> out;
    if (!language.add_imported_modules) return out;
    bool in_block = false;  // inside a grouped import (Go's `import (`)
    for (size_t start = 0; start < body.size();) {
        // A last line without a line feed ends at the body's size.
        const size_t end = std::min(body.find('\n', start), body.size());
        language.add_imported_modules(trimBlanks(body.substr(start, end - start)), in_block, out);
        start = end + 1;
    }
    return out;
}

}  // namespace prask
