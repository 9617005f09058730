#include "impact/units/unit_name.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "impact/definitions/preprocessor_lines.h"
#include "impact/definitions/ruby_forms.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// `function *gen(` and `function* gen(` name generators.
constexpr std::array<std::string_view, 6> kKeywords = {"fn ", "func ", "function *", "function* ", "function ", "def "};

bool isIdentifierStart(char c) { return isAsciiAlpha(static_cast<uint8_t>(c)) || c == '_'; }
bool isIdentifierByte(char c) { return isWordByte(static_cast<uint8_t>(c)); }

// Blanks and the CR of a CRLF line end.
std::string_view trimLineBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Without classes, the text alone tells a comment line.
bool holdsCodeByText(std::string_view line) {
    constexpr std::array<std::string_view, 5> kCommentOpeners = {"//", "#", "/*", "*", "\\\\"};
    return !line.empty() &&
           std::ranges::none_of(kCommentOpeners, [line](std::string_view opener) { return line.starts_with(opener); });
}

// The bytes of `unit`, with their classes when the caller has them.
class UnitText {
public:
    UnitText(std::string_view unit, std::span<const SpanClass> classes)
        : unit_(unit), classes_(classes.size() == unit.size() ? classes : std::span<const SpanClass>()) {}

    bool classed() const { return !classes_.empty(); }
    bool isCode(size_t at) const { return !classed() || classes_[at] == SpanClass::Code; }

    // The code of the line [start, end) trimmed of blanks and comments at
    // both ends; empty when the line holds no code.
    std::string_view codeOfLine(size_t start, size_t end) const {
        if (!classed()) {
            const std::string_view line = trimLineBlanks(unit_.substr(start, end - start));
            return holdsCodeByText(line) ? line : std::string_view();
        }
        auto blank = [this](size_t at) { return isLineSpace(static_cast<uint8_t>(unit_[at])) || classes_[at] == SpanClass::Comment; };
        while (start < end && blank(start)) ++start;
        while (end > start && blank(end - 1)) --end;
        for (size_t at = start; at < end; ++at) {
            if (classes_[at] == SpanClass::Code) return unit_.substr(start, end - start);
        }
        return {};
    }

    // The code line that holds `at`.
    std::string_view codeLineAround(size_t at) const {
        const size_t feed = unit_.rfind('\n', at);
        const size_t start = feed == std::string_view::npos ? 0 : feed + 1;
        return codeOfLine(start, std::min(unit_.find('\n', at), unit_.size()));
    }

    // The first code byte `c` in [from, to), or npos.
    size_t findCode(char c, size_t from, size_t to) const {
        for (size_t at = unit_.find(c, from); at < to; at = unit_.find(c, at + 1)) {
            if (isCode(at)) return at;
        }
        return std::string_view::npos;
    }

private:
    std::string_view unit_;
    std::span<const SpanClass> classes_;
};

// Where a keyword starts a word in the header (`__fortify_function int` holds
// no "function "), or npos.
size_t findKeyword(std::string_view header, std::string_view keyword) {
    for (size_t at = header.find(keyword); at != std::string_view::npos; at = header.find(keyword, at + 1)) {
        if (at == 0 || !isIdentifierByte(header[at - 1])) return at;
    }
    return std::string_view::npos;
}

// A line that may be a return type above the line that names the function.
bool mayStandAboveName(std::string_view header) {
    return !header.starts_with('#') && header.find('(') == std::string_view::npos &&
           std::ranges::none_of(kKeywords, [header](std::string_view k) {
               return findKeyword(header, k) != std::string_view::npos;
           });
}

// The identifier that starts at `at`, or empty.
std::string_view identifierAt(std::string_view text, size_t at) {
    if (at >= text.size() || !isIdentifierStart(text[at])) return {};
    size_t end = at;
    while (end < text.size() && isIdentifierByte(text[end])) ++end;
    return text.substr(at, end - at);
}

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

bool isNamespaceHeader(std::string_view header) {
    constexpr std::string_view kWord = "namespace";
    return header.starts_with(kWord) && (header.size() == kWord.size() || !isIdentifierByte(header[kWord.size()]));
}

}  // namespace

std::string_view unitHeaderLine(std::string_view unit, std::span<const SpanClass> classes) {
    const UnitText text(unit, classes);
    std::string_view header;
    size_t end = 0;
    for (size_t start = 0; start < unit.size() && header.empty(); start = end + 1) {
        end = std::min(unit.find('\n', start), unit.size());
        header = text.codeOfLine(start, end);
        if (header.starts_with('@')) header = {};  // a decorator
    }
    if (header.empty() || !mayStandAboveName(header)) return header;
    const size_t brace = text.findCode('{', static_cast<size_t>(header.data() - unit.data()), unit.size());
    if (brace == std::string_view::npos || brace < end) return header;
    const size_t paren = text.findCode('(', end, brace);
    return paren == std::string_view::npos ? header : text.codeLineAround(paren);
}

std::string_view unitNameInHeader(std::string_view header) {
    // `#define NAME`, `# define NAME(...)`; any other directive names nothing.
    if (header.starts_with('#')) return macroName(header);
    if (isNamespaceHeader(header)) return {};
    for (std::string_view keyword : kKeywords) {
        const size_t at = findKeyword(header, keyword);
        if (at == std::string_view::npos) continue;
        const size_t name = skipBlanks(header, at + keyword.size());
        // Ruby's `def self.build(n)` and `def empty?` name build and empty?.
        return keyword == "def " ? rubyMethodName(header.substr(name)) : identifierAt(header, name);
    }
    if (header.starts_with("test ")) return {};
    const size_t paren = header.find('(');
    if (paren == std::string_view::npos || header.substr(0, paren).find('"') != std::string_view::npos) return {};
    size_t end = paren;
    while (end > 0 && (header[end - 1] == ' ' || header[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && isIdentifierByte(header[start - 1])) --start;
    if (start == end || !isIdentifierStart(header[start])) return {};
    return header.substr(start, end - start);
}

}  // namespace prask
