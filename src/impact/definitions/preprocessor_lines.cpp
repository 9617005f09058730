/*
 * Recognizes a `#define` line by narrowing a view past '#', blanks and the directive word, then
 * tells the macro's form by the byte right after its name.
 */
#include "impact/definitions/preprocessor_lines.h"

#include "common/bytes.h"

namespace prask {

namespace {

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(byteAt(text, 0))) text.remove_prefix(1);
    return text;
}

std::string_view leadingWord(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    return text.substr(0, end);
}

}  // namespace

std::string_view macroName(std::string_view line) {
    line = skipBlanks(line);
    if (!line.starts_with('#')) return {};
    line = skipBlanks(line.substr(1));
    if (leadingWord(line) != "define") return {};
    line = skipBlanks(line.substr(6));
    const std::string_view name = leadingWord(line);
    return name.empty() || isAsciiDigit(byteAt(name, 0)) ? std::string_view() : name;
}

std::optional<MacroForm> definedMacro(std::string_view line, std::string_view name) {
    const std::string_view defined = macroName(line);
    // An empty result need not point into `line`, so it has to leave before the pointer
    // subtraction.
    if (defined.empty() || defined != name) return std::nullopt;
    // The name is a view into `line`: `#define MAX(a)` gives 8 + 3 = 11, a '('; `#define MAX (a)`
    // has a blank there, so Object.
    const size_t after = static_cast<size_t>(defined.data() - line.data()) + defined.size();
    return after < line.size() && line[after] == '(' ? MacroForm::Function : MacroForm::Object;
}

}  // namespace prask
