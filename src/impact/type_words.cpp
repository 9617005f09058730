/*
 * Reads the word that ends just before a position and tests words for an exact match in small
 * fixed keyword sets, which overlap but differ: `enum` is in three of them, `union` in two.
 */
#include "impact/type_words.h"

#include <algorithm>
#include <initializer_list>

#include "common/bytes.h"
#include "impact/word_chars.h"

namespace prask {

namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

}  // namespace

std::string_view wordBefore(std::string_view text, size_t at) {
    // For `struct foo` with `at` 7, `end` steps back over the blank to 6 and `start` walks to 0,
    // giving `struct`.
    size_t end = at;
    while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
    // The byte walk can stop inside a longer word; such a tail is not returned.
    if (start == end || isWordCharBefore(text, start)) return {};
    return text.substr(start, end - start);
}

bool isTypeWord(std::string_view word) {
    return isOneOf(word, {"struct", "class", "interface", "enum", "trait", "type"});
}

bool isTagWord(std::string_view word) { return isOneOf(word, {"struct", "union", "enum"}); }

bool isOwnTypeWord(std::string_view word) { return isOneOf(word, {"class", "interface", "trait", "type"}); }

bool isTypeHeadWord(std::string_view word) { return isOneOf(word, {"struct", "class", "union", "enum", "interface"}); }

}  // namespace prask
