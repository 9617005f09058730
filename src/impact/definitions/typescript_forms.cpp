#include "impact/definitions/typescript_forms.h"

#include "common/bytes.h"

namespace prask {

namespace {

// After the '>' that closes the '<' at the text's start: the '>' of an arrow
// ("=>") closes nothing, and brackets inside are passed over.
std::optional<size_t> typeParametersEnd(std::string_view text) {
    int64_t angles = 0;
    int64_t brackets = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char b = text[at];
        if (b == '(' || b == '[' || b == '{') ++brackets;
        if (b == ')' || b == ']' || b == '}') --brackets;
        if (b == ';' || brackets < 0) return std::nullopt;
        if (brackets != 0) continue;
        if (b == '<') ++angles;
        if (b == '>' && !(at > 0 && text[at - 1] == '=') && --angles == 0) return at + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DefinitionRating> rateTypeParameterHead(std::string_view rest, uint8_t words) {
    const std::optional<size_t> end = typeParametersEnd(rest);
    if (!end) return std::nullopt;
    size_t at = *end;
    while (at < rest.size() && isBlank(byteAt(rest, at))) ++at;
    const std::string_view after = rest.substr(at);
    if (after.starts_with('(') && hasSignatureTail(after)) return 3;
    if (words >= 1 && after.starts_with('=') && !after.starts_with("==") && !after.starts_with("=>")) return 3;
    return std::nullopt;
}

}  // namespace prask
