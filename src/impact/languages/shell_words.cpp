#include "impact/languages/shell_words.h"

#include "common/bytes.h"

namespace prask {

namespace {

constexpr bool isWordOrHyphen(uint8_t b) { return isWordByte(b) || b == '-'; }

// A '-' that joins words: an option's dash or a hyphen before a letter, '_'
// or another dash, not a minus before a number.
bool joinsWords(std::span<const char> text, size_t at) {
    if (text[at] != '-' || at + 1 >= text.size()) return false;
    const uint8_t next = static_cast<uint8_t>(text[at + 1]);
    return next == '-' || next == '_' || isAsciiAlpha(next);
}

// Blanks the line's case pattern: the text before a ')' that no '(' on the
// line opens, when it reads no parameter and assigns nothing (`a | b)`,
// `-!(-*)[lD])`; not `x=$(f`, whose ')' may close on this line).
void blankCasePattern(std::span<char> line) {
    int depth = 0;
    for (size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '$' || c == '=' || c == '`' || c == ';') return;
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) {
            for (size_t i = 0; i < at; ++i) line[i] = ' ';
            return;
        }
    }
}

}  // namespace

void blankShellLiteralWords(std::span<char> masked) {
    for (size_t start = 0; start < masked.size();) {
        size_t end = start;
        while (end < masked.size() && masked[end] != '\n') ++end;
        blankCasePattern(masked.subspan(start, end - start));
        start = end + 1;
    }
    size_t at = 0;
    while (at < masked.size()) {
        if (!isWordOrHyphen(static_cast<uint8_t>(masked[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        bool hyphenated = false;
        while (end < masked.size() && isWordOrHyphen(static_cast<uint8_t>(masked[end]))) {
            hyphenated = hyphenated || joinsWords(masked, end);
            ++end;
        }
        if (hyphenated) {
            // A parameter's name after '$' or "${" is read up to its first non-word byte.
            size_t from = at;
            if ((at > 0 && masked[at - 1] == '$') || (at > 1 && masked[at - 1] == '{' && masked[at - 2] == '$')) {
                while (from < end && isWordByte(static_cast<uint8_t>(masked[from]))) ++from;
            }
            for (size_t i = from; i < end; ++i) masked[i] = ' ';
        }
        at = end;
    }
}

}  // namespace prask
