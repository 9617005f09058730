#include "impact/dependencies/shell_words.h"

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

}  // namespace

void blankShellOptionWords(std::span<char> masked) {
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
