#include "impact/dependencies/command_locals.h"

#include "common/bytes.h"

namespace prask {

Error addCommandDeclaredNames(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    size_t at = 0;
    while (at < line.size() && isBlank(byteAt(line, at))) ++at;
    line.remove_prefix(at);
    bool declaration = false;
    for (std::string_view word : language.declaring_commands) {
        if (line.starts_with(word) && line.size() > word.size() && isBlank(byteAt(line, word.size()))) {
            line.remove_prefix(word.size());
            declaration = true;
            break;
        }
    }
    if (!declaration) return Error::None;
    // Each blank-separated word that is a name, or a name and its value:
    // options (`-a`) and the words of a value (`$(f x)`) name nothing.
    for (size_t start = 0; start < line.size();) {
        while (start < line.size() && isBlank(byteAt(line, start))) ++start;
        size_t end = start;
        while (end < line.size() && !isBlank(byteAt(line, end))) ++end;
        const std::string_view word = line.substr(start, end - start);
        size_t name = 0;
        while (name < word.size() && isWordByte(byteAt(word, name))) ++name;
        if (name > 0 && !isAsciiDigit(byteAt(word, 0)) && (name == word.size() || word[name] == '=')) {
            if (Error e = addIdentifiers(locals, word.substr(0, name)); e != Error::None) return e;
        }
        start = end;
    }
    return Error::None;
}

}  // namespace prask
