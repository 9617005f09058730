/*
 * Decides from the bytes around a '%' whether it opens a literal: either the caller's
 * `operand_start` admits it or startsArgument looks back at what stands before, then the letter
 * and delimiter are read forward. Whether the literal ever closes is not checked here.
 */
#include "impact/lexer/ruby_percent.h"

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr std::string_view kLetters = "qQwWiIrsx";
constexpr std::string_view kInterpolating = "QWIrx";

// After a word and a blank, with no blank after the '%': a command's argument.
bool startsArgument(std::string_view text, uint64_t position) {
    if (position == 0 || !isBlank(byteAt(text, position - 1))) return false;
    if (position + 1 < text.size() && isBlank(byteAt(text, position + 1))) return false;
    // For `puts  %w[a]` this walks back to the 's' and passes; after a ')' it fails.
    uint64_t at = position;
    while (at > 0 && isBlank(byteAt(text, at - 1))) --at;
    return at > 0 && isWordByte(byteAt(text, at - 1));
}

constexpr char closerOf(char open) {
    switch (open) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        case '<': return '>';
        default: return open;
    }
}

}  // namespace

std::optional<PercentLiteral> rubyPercentLiteralAt(std::string_view text, uint64_t position, bool operand_start) {
    if (!operand_start && !startsArgument(text, position)) return std::nullopt;
    uint64_t at = position + 1;
    char letter = 0;
    // `%w[a b]` takes the 'w' and moves on to the '['; `%(text)` leaves `letter` 0 and `at` on the
    // '('.
    if (at < text.size() && kLetters.find(text[at]) != std::string_view::npos) letter = text[at++];
    if (at >= text.size()) return std::nullopt;
    const uint8_t delimiter = byteAt(text, at);
    // In `a %b` the 'b' is none of the letters, so it is tested as the delimiter and refused as a
    // word byte.
    if (isWordByte(delimiter) || isWhitespace(delimiter) || delimiter == '=' || delimiter >= 0x80) return std::nullopt;
    const bool interpolates = letter == 0 || kInterpolating.find(letter) != std::string_view::npos;
    return PercentLiteral{at, text[at], closerOf(text[at]), interpolates};
}

}  // namespace prask
