/*
 * Decides from plain text what role a name plays in a line or statement, with word sets and
 * left-to-right byte scans in place of a parser. The word predicates compare one whole word, case
 * included, and the scanners build on them or on their own short lists. Scanners that can meet
 * brackets keep a depth count, so words and marks inside parentheses or type arguments do not
 * decide. No state is kept between calls, and a returned view points into the caller's text.
 */
#include "impact/definitions/type_words.h"

#include <algorithm>
#include <initializer_list>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"

namespace prask {

namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

}  // namespace

std::string_view wordBefore(std::string_view text, size_t at) {
    size_t end = at;
    while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
    // Without the second test, the ASCII tail of a longer word with other characters in it would
    // pass for a whole word.
    if (start == end || isWordCharBefore(text, start)) return {};
    return text.substr(start, end - start);
}

bool isTypeWord(std::string_view word) {
    return isOneOf(word, {"struct", "class", "interface", "enum", "trait", "type"});
}

bool isTagWord(std::string_view word) { return isOneOf(word, {"struct", "union", "enum"}); }

bool isOwnTypeWord(std::string_view word) { return isOneOf(word, {"class", "interface", "trait", "type"}); }

bool isTypeHeadWord(std::string_view word) {
    return isOneOf(word, {"struct", "class", "union", "enum", "interface", "trait"});
}

bool isRecordHead(std::string_view head) {
    return anyAsciiWord(head, [](std::string_view word) { return isTypeHeadWord(word) && word != "enum" && word != "trait"; });
}

bool isTypeAliasHead(std::string_view head) {
    while (!head.empty() && isWhitespace(byteAt(head, head.size() - 1))) head.remove_suffix(1);
    // A trailing "==" is a comparison that goes on, not an alias waiting for its body.
    if (!head.ends_with('=') || head.ends_with("==")) return false;
    size_t at = 0;
    // For `export type Options =` the first pass skips `export`, the second stops at `type` and
    // finds a blank after it. Punctuation or the end of the text gives an empty word, which
    // returns false and so ends the loop.
    for (;;) {
        while (at < head.size() && isWhitespace(byteAt(head, at))) ++at;
        const size_t end = wordBytesEnd(head, at);
        const std::string_view word = head.substr(at, end - at);
        if (word == "type") return end < head.size() && isWhitespace(byteAt(head, end));
        if (word != "export" && word != "declare") return false;
        at = end;
    }
}

bool isKeyedMember(std::string_view line, std::string_view name) {
    size_t at = 0;
    for (;;) {
        while (at < line.size() && isBlank(byteAt(line, at))) ++at;
        const size_t end = wordBytesEnd(line, at);
        if (end == at) return false;
        const std::string_view word = line.substr(at, end - at);
        // Tested before the modifiers, so a member that is itself called `static` or `declare`
        // still matches as the key.
        if (word == name) {
            at = end;
            break;
        }
        if (!isOneOf(word, {"readonly", "static", "public", "private", "protected", "declare", "override", "abstract"})) {
            return false;
        }
        at = end;
    }
    if (at < line.size() && (line[at] == '?' || line[at] == '!')) ++at;
    while (at < line.size() && isBlank(byteAt(line, at))) ++at;
    // A ':' that ends the line counts, as the type or value may follow on the next one; "::" is a
    // scope and does not.
    return at < line.size() && line[at] == ':' && (at + 1 == line.size() || line[at + 1] != ':');
}

bool isImplementedTrait(std::string_view s, size_t at, size_t size) {
    size_t first = 0;
    while (first < s.size() && isBlank(byteAt(s, first))) ++first;
    if (s.substr(first).starts_with("unsafe ")) first += 7;
    while (first < s.size() && isBlank(byteAt(s, first))) ++first;
    const std::string_view head = s.substr(first);
    // The byte after `impl` must end the word: `impl<T>` passes, `implement` does not.
    if (!head.starts_with("impl") || (head.size() > 4 && isWordByte(byteAt(head, 4)))) return false;
    // A `for` after the name, before the block opens.
    int depth = 0;
    // In `impl From<Foo> for Bar {` with the name `From`, the scan starts at '<', returns to depth
    // 0 after '>' and meets `for` before the '{'. For `Bar` it reaches the '{' first and returns
    // false.
    for (size_t i = at + size; i < s.size(); ++i) {
        const uint8_t b = byteAt(s, i);
        if (b == '<' || b == '(') ++depth;
        if ((b == '>' || b == ')') && depth > 0) --depth;
        if (depth == 0 && (b == '{' || b == ';')) return false;
        // Both neighbours are checked so that `format` or `wait_for` is not taken for the keyword;
        // the statement may also end right after `for`.
        if (depth == 0 && b == 'f' && s.substr(i).starts_with("for") && !isWordByte(byteAt(s, i - 1)) &&
            (i + 3 == s.size() || !isWordByte(byteAt(s, i + 3)))) {
            return true;
        }
    }
    return false;
}

bool isInheritedName(std::string_view s, size_t at) {
    bool head = false;  // a type word stood before, outside brackets
    int depth = 0;      // parentheses, brackets and angle brackets
    for (size_t i = 0; i < at;) {
        const uint8_t b = byteAt(s, i);
        if (isWordByte(b)) {
            size_t end = i;
            while (end < at && isWordByte(byteAt(s, end))) ++end;
            const std::string_view word = s.substr(i, end - i);
            // Depth keeps the `class` of `template <class T>` from counting as the head's type
            // word.
            if (depth == 0 && (isTypeWord(word) || word == "union" || word == "record")) head = true;
            if (depth == 0 && head && (word == "extends" || word == "implements")) return true;
            i = end;
            continue;
        }
        if (b == '(' || b == '[' || b == '<') ++depth;
        if ((b == ')' || b == ']' || b == '>') && depth > 0) --depth;
        if (depth == 0 && head) {
            // These bytes end the head, so in `struct S { int a, b` the comma before `b` is not
            // reached.
            if (b == '{' || b == ';' || b == '=') return false;
            // Either colon of "::" sees the other beside it, so `struct A::B` does not make `B` a
            // base.
            const bool scope = (i + 1 < at && s[i + 1] == ':') || (i > 0 && s[i - 1] == ':');
            if ((b == ':' && !scope) || b == ',') return true;
        }
        ++i;
    }
    return false;
}

}  // namespace prask
