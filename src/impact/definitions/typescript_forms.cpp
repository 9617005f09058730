/*
 * Judges a declaration by the text on either side of its name. After the name, the type parameter
 * list is measured first and skipped, and the rating then rests on what follows its closing '>'.
 * Before the name, each word must belong to a fixed set. An empty result means that the text fits
 * none of the forms handled here, not that an error occurred.
 */
#include "impact/definitions/typescript_forms.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"

namespace prask {

namespace {

// The words a TypeScript head may open with before the name it declares.
constexpr std::array<std::string_view, 24> kDeclaringWords = {
    "get",      "let",     "set",       "var",       "enum",     "type",      "async",    "class",
    "const",    "export",  "public",    "static",    "declare",  "default",   "private",  "abstract",
    "function", "override", "readonly", "accessor",  "interface", "namespace", "protected", "module"};

// Whether `text` starts with `word` as a whole word.
bool startsWithWord(std::string_view text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || !isWordByte(byteAt(text, word.size())));
}

}  // namespace

// The text must start at the '<', since angles are counted from there. In `<K extends Map<A, B>>`
// the count goes 1, 2, 1, 0, and the offset after the last '>' is returned.
std::optional<size_t> typeParametersEnd(std::string_view text) {
    int64_t angles = 0;
    int64_t brackets = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char b = text[at];
        if (b == '(' || b == '[' || b == '{') ++brackets;
        if (b == ')' || b == ']' || b == '}') --brackets;
        // A ';' gives up even inside braces, so a list holding `{ a: A; b: B }` has no end here.
        if (b == ';' || brackets < 0) return std::nullopt;
        if (brackets != 0) continue;
        if (b == '<') ++angles;
        // The arrow test comes before the decrement, so in `<F extends () => R>` the '>' of "=>"
        // leaves the count at 1 and the last one closes the list.
        if (b == '>' && !(at > 0 && (text[at - 1] == '=' || text[at - 1] == '-')) && --angles == 0) return at + 1;
    }
    return std::nullopt;
}

std::optional<DefinitionShape> rateTypeParameterHead(std::string_view rest, uint8_t words, std::string_view word) {
    const std::optional<size_t> end = typeParametersEnd(rest);
    if (!end) return std::nullopt;
    size_t at = *end;
    while (at < rest.size() && isBlank(byteAt(rest, at))) ++at;
    const std::string_view after = rest.substr(at);
    if (after.starts_with('(') && hasSignatureTail(after)) return DefinitionShape{3, true};
    // "==" and "=>" also start with '=' but compare or open an arrow's body, so they are ruled
    // out.
    if (words >= 1 && after.starts_with('=') && !after.starts_with("==") && !after.starts_with("=>")) {
        return DefinitionShape{3, false};
    }
    if ((word == "interface" || word == "class") &&
        (after.empty() || after.starts_with('{') || startsWithWord(after, "extends") ||
         startsWithWord(after, "implements"))) {
        return DefinitionShape{3, false};
    }
    return std::nullopt;
}

bool onlyDeclaringWords(std::string_view prefix) {
    for (size_t at = 0; at < prefix.size();) {
        const uint8_t b = byteAt(prefix, at);
        if (isBlank(b) || b == '*' || b == '\r' || b == '\n') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < prefix.size() && isWordByte(byteAt(prefix, end))) ++end;
        // Punctuation such as '(' or ':' leaves `end` at `at`; returning here rejects it and also
        // keeps the loop from standing still.
        if (end == at || std::ranges::find(kDeclaringWords, prefix.substr(at, end - at)) == kDeclaringWords.end()) {
            return false;
        }
        at = end;
    }
    return true;
}

}  // namespace prask
