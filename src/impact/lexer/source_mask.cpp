#include "impact/lexer/source_mask.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/bytes.h"
#include "impact/lexer/lexer.h"

namespace prask {

namespace {

constexpr bool isQuote(uint8_t b) { return b == '\'' || b == '"' || b == '`'; }

constexpr bool isTagNameByte(uint8_t b) { return isWordByte(b) || b == '.'; }

constexpr bool continuesTag(uint8_t b) {
    switch (b) {
        case '\t': case '\n': case '\r': case ' ': case '-': case '.': case '/': case ':': case '=': return true;
        default: return isWordByte(b);
    }
}

// The position of the '>' that ends the tag whose name starts at `name`, or
// none when the text there is no tag (an unclosed quote, a byte no tag holds).
std::optional<size_t> findTagEnd(std::string_view text, size_t name) {
    uint64_t depth = 0;
    for (size_t i = name; i < text.size(); ++i) {
        uint8_t b = byteAt(text, i);
        if (isQuote(b)) {
            size_t j = i + 1;
            while (j < text.size() && byteAt(text, j) != b) j += byteAt(text, j) == '\\' ? 2 : 1;
            if (j >= text.size()) return std::nullopt;
            i = j;
        } else if (depth > 0) {
            if (b == '{') ++depth;
            if (b == '}') --depth;
        } else if (b == '{') {
            depth = 1;
        } else if (b == '>') {
            return i;
        } else if (!continuesTag(b)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Blanks [from, to) outside braces, stopping at a '<' outside braces; returns
// where it stopped. Braces and what they hold stay, and so do line feeds.
size_t blankOutsideBraces(char* out, std::string_view text, size_t from, size_t to) {
    uint64_t depth = 0;
    size_t i = from;
    for (; i < to; ++i) {
        uint8_t b = byteAt(text, i);
        if (b == '{') {
            ++depth;
        } else if (b == '}') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            if (b == '<') break;
            if (b != '\n') out[i] = ' ';
        }
    }
    return i;
}

void maskMarkup(char* out, std::string_view text) {
    size_t q = 0;
    while (q < text.size()) {
        if (out[q] != '<' || (q > 0 && isWordByte(byteAt(text, q - 1)))) {
            ++q;
            continue;
        }
        size_t name = q + 1 < text.size() && text[q + 1] == '/' ? q + 2 : q + 1;
        std::optional<size_t> tag_end;
        if (name < text.size() && (isAsciiAlpha(byteAt(text, name)) || text[name] == '_')) {
            tag_end = findTagEnd(text, name);
        }
        if (!tag_end) {
            ++q;
            continue;
        }
        size_t attributes = name;
        while (attributes < *tag_end && isTagNameByte(byteAt(text, attributes))) ++attributes;
        blankOutsideBraces(out, text, attributes, *tag_end);
        q = blankOutsideBraces(out, text, *tag_end + 1, text.size());
    }
}

// Spaces in place of `run`'s bytes, its line feeds kept.
void blankKeepingLineFeeds(char* out, std::string_view run) {
    std::memset(out, ' ', run.size());
    for (const void* lf = std::memchr(run.data(), '\n', run.size()); lf != nullptr;) {
        const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - run.data());
        out[at] = '\n';
        lf = std::memchr(run.data() + at + 1, '\n', run.size() - at - 1);
    }
}

}  // namespace

// Runs of bytes the lexer's state alone classes are copied or blanked whole;
// only the bytes that may change the state are stepped over one by one.
std::string_view maskSource(char* out, std::string_view text, bool markup, LexerRule rule) {
    Lexer lexer{.rule = rule};
    for (uint64_t i = 0; i < text.size(); ++i) {
        const uint64_t run_end = plainRunEnd(text, i, lexer);
        if (run_end != i) {
            if (lexer.state == LexerState::Code) {
                std::memcpy(out + i, text.data() + i, run_end - i);
            } else {
                blankKeepingLineFeeds(out + i, text.substr(i, run_end - i));
            }
            i = run_end;
            if (i == text.size()) break;
        }
        const uint64_t first = i;
        const bool code = stepLexer(text, i, lexer) == SpanClass::Code;
        for (uint64_t j = first; j <= i; ++j) out[j] = code || text[j] == '\n' ? text[j] : ' ';
    }
    if (markup) maskMarkup(out, text);
    return {out, text.size()};
}

}  // namespace prask
