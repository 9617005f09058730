/*
 * Finds where Rust's raw strings and attributes end by scanning ahead from their opening.
 * followsRawPrefix looks back from a quote or '#' to tell whether a raw string's prefix stands
 * before it, and rawStringEnd takes that same position. Both end finders return the position of
 * the last byte, not the one after it.
 */
#include "impact/lexer/rust_literals.h"

#include <algorithm>

#include "common/bytes.h"

namespace prask {

namespace {

// An attribute over more bytes than this is rather a bracket left open: the
// line comment an unclosed one falls back to costs one line, not the file.
constexpr uint64_t kLongestAttribute = 8192;

bool startsWord(std::string_view text, uint64_t at) { return at == 0 || !isWordByte(byteAt(text, at - 1)); }

}  // namespace

bool followsRawPrefix(std::string_view text, uint64_t position) {
    if (position == 0 || text[position - 1] != 'r') return false;
    const uint64_t r = position - 1;
    if (startsWord(text, r)) return true;
    // The 'r' did not start a word, so a byte stands before it and `r - 1` is in range.
    return (text[r - 1] == 'b' || text[r - 1] == 'c') && startsWord(text, r - 1);
}

std::optional<uint64_t> rawStringEnd(std::string_view text, uint64_t position) {
    uint64_t quote = position;
    while (quote < text.size() && text[quote] == '#') ++quote;
    if (quote >= text.size() || text[quote] != '"') return std::nullopt;
    const uint64_t hashes = quote - position;
    for (uint64_t at = text.find('"', quote + 1); at != std::string_view::npos; at = text.find('"', at + 1)) {
        // Counts at most `hashes` '#' after the quote: in `#"a "b" c"#` the inner quotes have
        // none, so the search goes on to the last one.
        uint64_t end = at + 1;
        while (end < text.size() && end - at - 1 < hashes && text[end] == '#') ++end;
        if (end - at - 1 == hashes) return end - 1;
    }
    return text.size() - 1;
}

std::optional<uint64_t> attributeEnd(std::string_view text, uint64_t position) {
    uint64_t at = position + 1;
    if (at < text.size() && text[at] == '!') ++at;
    if (at >= text.size() || text[at] != '[') return std::nullopt;
    const uint64_t limit = std::min<uint64_t>(text.size(), position + kLongestAttribute);
    uint64_t depth = 0;
    // Starts on the '[' itself, so `depth` is 1 before a ']' can be met and the unsigned count
    // never drops below zero.
    for (; at < limit; ++at) {
        const char b = text[at];
        // A backslash adds a step of its own, so the escaped byte after it, perhaps a quote, does
        // not end the string.
        if (b == '"') {
            while (++at < limit && text[at] != '"') at += text[at] == '\\';
            if (at >= limit) return std::nullopt;
        } else if (b == '/' && at + 1 < limit && text[at + 1] == '/') {
            while (at < limit && text[at] != '\n') ++at;
        } else if (b == '[') {
            ++depth;
        } else if (b == ']' && --depth == 0) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace prask
