#include "impact/definitions/definition_statement.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/definitions/type_words.h"

namespace prask {

namespace {

// The bytes of one body window as code: comment bytes are blanks.
class CodeView {
public:
    CodeView(std::string_view text, std::span<const SpanClass> classes) : text_(text), classes_(classes) {}

    size_t size() const { return text_.size(); }
    bool isComment(size_t i) const { return !classes_.empty() && classes_[i] == SpanClass::Comment; }
    uint8_t operator[](size_t i) const {
        const uint8_t b = byteAt(text_, i);
        return isComment(i) && b != '\n' ? ' ' : b;
    }

private:
    std::string_view text_;
    std::span<const SpanClass> classes_;
};

int parenBalance(const CodeView& code, size_t begin, size_t end) {
    int balance = 0;
    for (size_t i = begin; i < end; ++i) balance += (code[i] == '(') - (code[i] == ')');
    return balance;
}

// What may stand outside the parentheses of a signature: words (a return
// type, qualifiers, attributes), pointer and reference marks, "::", type
// arguments, a trailing return type, a throws list, a destructor's '~'.
constexpr bool isSignatureByte(uint8_t b) {
    return isWordByte(b) || b >= 0x80 || b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '&' || b == '*' ||
           b == ':' || b == '<' || b == '>' || b == '-' || b == ',' || b == '.' || b == '[' || b == ']' || b == '~';
}

// Whether code [0, end) reads as the head of a body: a signature that ends
// with its parameter list, or with qualifiers after it, or a type's head
// (`struct foo`, `class Foo : public Base`). Parentheses close and never
// close more than they opened; outside them stand only signature bytes.
bool headsBody(const CodeView& code, size_t end) {
    int depth = 0;
    bool closed = false;
    bool typed = false;
    for (size_t i = 0; i < end;) {
        const uint8_t b = code[i];
        if (b == '(') {
            ++depth;
        } else if (b == ')') {
            if (--depth < 0) return false;
            closed = closed || depth == 0;
        } else if (depth == 0 && !isSignatureByte(b)) {
            return false;
        } else if (depth == 0 && isWordByte(b) && (i == 0 || !isWordByte(code[i - 1]))) {
            char word[10];  // the type words are shorter
            size_t length = 0;
            for (; i < end && isWordByte(code[i]); ++i) {
                if (length < sizeof word) word[length] = static_cast<char>(code[i]);
                ++length;
            }
            typed = typed || (length < sizeof word && isTypeHeadWord({word, length}));
            continue;
        }
        ++i;
    }
    return depth == 0 && (closed || typed);
}

}  // namespace

DefinitionStatement definitionStatement(std::string_view body, std::span<const SpanClass> classes, size_t line_start,
                                        std::string& scratch) {
    const size_t limit = std::min(body.size(), line_start + kDefinitionLookAhead);
    const std::string_view window = body.substr(line_start, limit - line_start);
    const std::span<const SpanClass> window_classes =
        classes.empty() ? classes : classes.subspan(line_start, window.size());
    const CodeView code(window, window_classes);

    size_t end = std::min(window.find('\n'), window.size());
    size_t last_line = 0;
    size_t taken = end;  // the statement's length: the lone line leaves its line feed out
    int balance = parenBalance(code, 0, end);
    if (balance >= 1) {
        while (end < window.size() && balance >= 1) {
            last_line = end + 1;
            const size_t next = std::min(window.find('\n', end + 1), window.size());
            balance += parenBalance(code, end + 1, next);
            end = next;
        }
        taken = std::min(end + 1, window.size());
    }
    if (end < window.size() && headsBody(code, end)) {
        size_t brace = end + 1;
        while (brace < window.size() && (code[brace] == ' ' || code[brace] == '\t' || code[brace] == '\r')) ++brace;
        if (brace < window.size() && code[brace] == '{') {
            last_line = end + 1;
            taken = std::min(std::min(window.find('\n', brace), window.size()) + 1, window.size());
        }
    }
    const std::string_view text = window.substr(0, taken);
    return {blankComments(text, window_classes.first(window_classes.empty() ? 0 : taken), scratch),
            line_start + last_line};
}

bool isLabelLine(std::string_view line, std::string_view name) {
    auto trimmed = [](uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == ';'; };
    while (!line.empty() && trimmed(byteAt(line, 0))) line.remove_prefix(1);
    while (!line.empty() && trimmed(byteAt(line, line.size() - 1))) line.remove_suffix(1);
    if (!line.starts_with(name)) return false;
    line.remove_prefix(name.size());
    while (!line.empty() && isBlank(byteAt(line, 0))) line.remove_prefix(1);
    return line == ":";
}

std::string_view blankComments(std::string_view text, std::span<const SpanClass> classes, std::string& scratch) {
    const auto comment = std::ranges::find(classes, SpanClass::Comment);
    if (comment == classes.end()) return text;
    scratch.assign(text);
    for (size_t i = static_cast<size_t>(comment - classes.begin()); i < text.size(); ++i) {
        if (classes[i] == SpanClass::Comment && scratch[i] != '\n') scratch[i] = ' ';
    }
    return scratch;
}

}  // namespace prask
