// The words of an import line, as the languages' module readers take them
// apart: a line's first word, and whether a line starts with a given one.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bytes.h"

namespace prask {

inline size_t importWordEnd(std::string_view text, size_t start) {
    while (start < text.size() && isWordByte(byteAt(text, start))) ++start;
    return start;
}

// The word at the start of the text, blanks first passed over.
inline std::string_view firstImportWord(std::string_view text) {
    text = trimBlanks(text);
    return text.substr(0, importWordEnd(text, 0));
}

// Whether the text starts with `word` as a whole word (`import`, not `importer`).
inline bool startsWithImportWord(std::string_view text, std::string_view word) {
    return text.starts_with(word) && importWordEnd(text, 0) == word.size();
}

}  // namespace prask
