#include "impact/neighbours/call_sites.h"

#include "common/bytes.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// The prefix without a trailing qualifier: `a::b::`, `self.`, `Foo::~`.
std::string_view withoutQualifier(std::string_view prefix) {
    for (;;) {
        size_t end = prefix.size();
        if (end > 0 && prefix[end - 1] == '~') --end;
        size_t word_end;
        if (end >= 2 && prefix.substr(end - 2, 2) == "::") {
            word_end = end - 2;
        } else if (end >= 1 && prefix[end - 1] == '.') {
            word_end = end - 1;
        } else {
            return prefix;
        }
        size_t start = word_end;
        while (start > 0 && isWordByte(byteAt(prefix, start - 1))) --start;
        if (start == word_end) return prefix;
        prefix = prefix.substr(0, start);
    }
}

// The words of the prefix outside brackets, each passed to `visit` until it
// returns false; false when a byte other than a blank or a type's mark
// (`*&<>,:`) stands outside brackets, or a bracket does not close.
template <typename Visit>
bool forEachOuterWord(std::string_view prefix, Visit visit) {
    size_t depth = 0;
    for (size_t i = 0; i < prefix.size();) {
        const uint8_t b = byteAt(prefix, i);
        if (b == '(' || b == '[' || b == '{') {
            ++depth;
        } else if (b == ')' || b == ']' || b == '}') {
            if (depth == 0) return false;
            --depth;
        } else if (depth == 0 && isWordByte(b)) {
            size_t end = i;
            while (end < prefix.size() && isWordByte(byteAt(prefix, end))) ++end;
            if (!visit(prefix.substr(i, end - i))) return false;
            i = end;
            continue;
        } else if (depth == 0 && !isBlank(b) && std::string_view("*&<>,:").find(static_cast<char>(b)) ==
                                                    std::string_view::npos) {
            return false;
        }
        ++i;
    }
    return depth == 0;
}

// Past the ')' that closes the '(' at `open`, within 800 bytes (a
// parameter list may run over lines); npos when it does not close there.
size_t afterParameters(std::string_view text, size_t open) {
    constexpr size_t kParameterReach = 800;
    size_t depth = 0;
    for (size_t i = open; i < std::min(text.size(), open + kParameterReach); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

std::string_view firstWordAfterBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isWhitespace(byteAt(text, start))) ++start;
    return text.substr(start);
}

}  // namespace

bool declaresBeforeName(std::string_view prefix, SourceLanguage language) {
    const std::string_view own = trimBlanks(withoutQualifier(trimBlanks(prefix)));
    if (own.empty()) return false;
    bool all_keywords = true;
    bool any_word = false;
    const bool words_only = forEachOuterWord(own, [&](std::string_view word) {
        any_word = true;
        if (!isDeclarationKeyword(word)) all_keywords = false;
        return true;
    });
    if (!words_only || !any_word) return false;
    if (all_keywords) return true;
    return declaresTypeFirst(language) && mayPrecedeDefinition(own);
}

bool holdsCall(std::string_view body, std::string_view name, SourceLanguage language) {
    bool called = false;
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
        if (at > 0 && isWordByte(byteAt(body, at - 1))) continue;
        size_t open = at + name.size();
        if (open < body.size() && isWordByte(byteAt(body, open))) continue;
        while (open < body.size() && isWhitespace(byteAt(body, open))) ++open;
        if (open >= body.size() || body[open] != '(') continue;
        const size_t line_start = body.rfind('\n', at) == std::string_view::npos ? 0 : body.rfind('\n', at) + 1;
        const std::string_view prefix = body.substr(line_start, at - line_start);
        const size_t rest = afterParameters(body, open);
        // The rest of the line where the parameters close.
        const size_t line_end = rest == std::string_view::npos ? body.size() : std::min(body.find('\n', rest), body.size());
        const std::string_view tail =
            rest == std::string_view::npos ? std::string_view() : trimBlanks(body.substr(rest, line_end - rest));
        const bool brace_next = rest != std::string_view::npos && tail.empty() &&
                                firstWordAfterBlanks(body.substr(line_end)).starts_with('{');
        // A body follows the parameters: '{' there or on the next line, or Python's ':'.
        const bool has_body = tail.starts_with('{') || brace_next || (tail.starts_with(':') && !tail.starts_with("::"));
        bool defines = false;
        if (declaresBeforeName(prefix, language)) {
            // A prototype or declaration is no call; a definition with its
            // body means the file's calls are of its own unit.
            defines = has_body;
            if (!defines) continue;
        } else if (trimBlanks(prefix).empty() && rest != std::string_view::npos) {
            // A method (`f(x) {`), or in C a GNU style function at the line's start.
            defines = language == SourceLanguage::C ? prefix.empty() && has_body : tail.starts_with('{');
        }
        if (defines) return false;
        called = true;
    }
    return called;
}

}  // namespace prask
