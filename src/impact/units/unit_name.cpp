#include "impact/units/unit_name.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/bytes.h"
#include "impact/definitions/language_forms.h"
#include "impact/definitions/preprocessor_lines.h"
#include "impact/languages/def_forms.h"
#include "impact/lexer/text_bytes.h"
#include "impact/units/unit_header.h"

namespace prask {
namespace {

// `function *gen(` and `function* gen(` name generators.
constexpr std::array<std::string_view, 6> kKeywords = {"fn ", "func ", "function *", "function* ", "function ", "def "};

// Whether `language` names functions with the keyword.
bool isKeywordOf(std::string_view keyword, const LanguageProfile& language) {
    const FunctionWords words = language.function_words;
    if (keyword == "fn ") return words.fn;
    if (keyword == "func ") return words.func;
    if (keyword == "def ") return words.def;
    return words.function;
}

// JavaScript names may hold '$' (`fs$readdir`, `$init`).
bool isIdentifierStart(char c) { return isAsciiAlpha(static_cast<uint8_t>(c)) || c == '_' || c == '$'; }
bool isIdentifierByte(char c) { return isWordByte(static_cast<uint8_t>(c)) || c == '$'; }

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

// Whether the byte may stand inside a function's name: a word's, or one of
// the language's punctuation in names (shell's `_systemd-cryptenroll`).
bool isNameByte(char c, std::string_view punctuation) {
    return isIdentifierByte(c) || punctuation.find(c) != std::string_view::npos;
}

// The identifier that starts at `at`, or empty; with the bytes of
// `punctuation` inside it.
std::string_view identifierAt(std::string_view text, size_t at, std::string_view punctuation = {}) {
    if (at >= text.size() || !isIdentifierStart(text[at])) return {};
    size_t end = at;
    while (end < text.size() && isNameByte(text[end], punctuation)) ++end;
    return text.substr(at, end - at);
}

bool isNamespaceHeader(std::string_view header) {
    constexpr std::string_view kWord = "namespace";
    return header.starts_with(kWord) && (header.size() == kWord.size() || !isIdentifierByte(header[kWord.size()]));
}

// The header without the body that follows its first '{' outside
// parentheses (a unit on one line), trimmed.
std::string_view beforeBody(std::string_view header) {
    int depth = 0;
    for (size_t at = 0; at < header.size(); ++at) {
        if (header[at] == '(' || header[at] == '[') ++depth;
        if ((header[at] == ')' || header[at] == ']') && depth > 0) --depth;
        if (header[at] == '{' && depth == 0) {
            header = header.substr(0, at);
            break;
        }
    }
    return trimLineBlanks(header);
}

// The line after its leading annotations or decorators (`@Override`,
// `@SuppressWarnings("x")`, `@app.route("/")`), trimmed.
std::string_view afterAnnotations(std::string_view line) {
    while (line.starts_with('@')) {
        size_t at = 1;
        while (at < line.size() && (isIdentifierByte(line[at]) || line[at] == '.')) ++at;
        at = blanksEnd(line, at);
        if (at < line.size() && line[at] == '(') {
            int depth = 0;
            for (; at < line.size(); ++at) {
                if (line[at] == '(') ++depth;
                if (line[at] == ')' && --depth == 0) break;
            }
            ++at;
        }
        line = trimLineBlanks(line.substr(std::min(at, line.size())));
    }
    return line;
}

// `#name (` or `#name(`: a private method's header, not a directive's.
bool isPrivateMethod(std::string_view header) {
    const std::string_view name = identifierAt(header, 1);
    const size_t next = blanksEnd(header, 1 + name.size());
    return !name.empty() && next < header.size() && header[next] == '(';
}

size_t skipWhitespace(std::string_view text, size_t at) {
    while (at < text.size() && isWhitespace(byteAt(text, at))) ++at;
    return at;
}

size_t skipStar(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '*') return blanksEnd(text, at + 1);
    return at;
}

// After "func ": a method's name behind its receiver, `func (r *T) Name(`;
// none when the func names no function (`func(x int) {`, a literal).
std::optional<std::string_view> methodAfterReceiver(std::string_view header, size_t at) {
    if (at >= header.size() || header[at] != '(') return identifierAt(header, at);
    int depth = 0;
    for (size_t i = at; i < header.size(); ++i) {
        if (header[i] == '(') ++depth;
        if (header[i] == ')' && --depth == 0) {
            const size_t name = blanksEnd(header, i + 1);
            const std::string_view method = identifierAt(header, name);
            const size_t next = blanksEnd(header, name + method.size());
            if (!method.empty() && next < header.size() && (header[next] == '(' || header[next] == '[')) return method;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Attribute macros and specifiers that take parentheses before a function's
// name (`__printf(1, 2)`, `__alloc_size(1)`, `__attribute__ ((x))`); a name
// starting with "__" counts as one when another name follows.
bool isAttributeWord(std::string_view word) {
    constexpr std::array<std::string_view, 5> kAttributes = {"alignas", "_Alignas", "__declspec", "__attribute__",
                                                             "decltype"};
    return word.starts_with("__") || std::ranges::find(kAttributes, word) != kAttributes.end();
}

// Whether a word follows the parenthesised group that opens at `open`: the
// group is an attribute macro's arguments before a signature
// (`TARGET_ATTRIBUTE("bmi2") static size_t f(`), not a parameter list.
bool wordFollowsGroup(std::string_view header, size_t open) {
    int depth = 0;
    for (size_t at = open; at < header.size(); ++at) {
        if (header[at] == '"') {
            while (++at < header.size() && header[at] != '"') at += header[at] == '\\';
            continue;
        }
        if (header[at] == '(') ++depth;
        if (header[at] == ')' && --depth == 0) {
            const size_t next = skipWhitespace(header, at + 1);
            return next < header.size() && isIdentifierStart(header[next]);
        }
    }
    return false;
}

// Whether the word `extern` stands right before `at`, blanks aside.
bool followsExternWord(std::string_view header, size_t at) {
    constexpr std::string_view kExtern = "extern";
    while (at > 0 && isBlank(byteAt(header, at - 1))) --at;
    return at >= kExtern.size() && header.substr(at - kExtern.size(), kExtern.size()) == kExtern &&
           (at == kExtern.size() || !isIdentifierByte(header[at - kExtern.size() - 1]));
}

// The identifier right before a '(' outside brackets: the first that is no
// attribute (an annotation, `@Name(`, never is), else the first; a generic
// function's `<T>` may stand between. Empty when a '"' outside brackets
// comes before it or no identifier stands before any '('.
// After the '(' at `open`: the name of a function that returns a function
// pointer, `(*name(`; empty when none stands there.
std::string_view pointerReturningName(std::string_view header, size_t open) {
    size_t at = blanksEnd(header, open + 1);
    if (at >= header.size() || header[at] != '*') return {};
    at = blanksEnd(header, at + 1);
    const std::string_view name = identifierAt(header, at);
    const size_t next = blanksEnd(header, at + name.size());
    return !name.empty() && next < header.size() && header[next] == '(' ? name : std::string_view();
}

// C++'s operator functions: `operator[](`, `operator()(`, `operator==(`,
// `operator<<(`: the word and its operator, when its parameters follow.
std::string_view operatorName(std::string_view header) {
    constexpr std::string_view kOperator = "operator";
    const size_t at = findKeyword(header, kOperator);
    if (at == std::string_view::npos) return {};
    const size_t start = blanksEnd(header, at + kOperator.size());
    size_t end = start;
    if (header.substr(start).starts_with("()") || header.substr(start).starts_with("[]")) {
        end += 2;
    } else {
        while (end < header.size() && std::string_view("+-*/%^&|~!=<>,").find(header[end]) != std::string_view::npos) {
            ++end;
        }
    }
    const size_t open = blanksEnd(header, end);
    if (end == start || open >= header.size() || header[open] != '(') return {};
    return header.substr(at, end - at);
}

// The text of a name quoted in backticks that ends at `end` (``fun `adds
// two`(``): between the quotes, or empty when none ends there.
std::string_view backtickNameBefore(std::string_view header, size_t end) {
    if (end < 2 || header[end - 1] != '`') return {};
    const size_t open = header.rfind('`', end - 2);
    return open == std::string_view::npos ? std::string_view() : header.substr(open + 1, end - open - 2);
}

std::string_view nameBeforeParameters(std::string_view header, const LanguageProfile& language) {
    if (const std::string_view name = operatorName(header); !name.empty()) return name;
    const std::string_view punctuation = language.name_punctuation;
    std::string_view first_attribute;
    int depth = 0;
    for (size_t at = 0; at < header.size(); ++at) {
        const char c = header[at];
        if (depth == 0 && c == '"') {
            // A linkage after `extern` (`extern "C" int f(`) leads the head.
            if (!followsExternWord(header, at)) break;
            while (++at < header.size() && header[at] != '"') at += header[at] == '\\';
            continue;
        }
        if (c == ')' || c == ']') {
            if (depth > 0) --depth;
            continue;
        }
        if (c == '[') ++depth;
        if (c != '(') continue;
        if (depth++ != 0) continue;
        if (language.function_pointer_returns) {
            if (const std::string_view name = pointerReturningName(header, at); !name.empty()) return name;
        }
        size_t end = at;
        while (end > 0 && isBlank(byteAt(header, end - 1))) --end;
        if (end > 0 && header[end - 1] == '>') {  // `name<T>(`
            int angles = 0;
            for (size_t i = end; i-- > 0;) {
                if (header[i] == '>') ++angles;
                if (header[i] == '<' && --angles == 0) {
                    end = i;
                    break;
                }
            }
            while (end > 0 && isBlank(byteAt(header, end - 1))) --end;
        }
        if (language.backtick_names) {
            if (const std::string_view quoted = backtickNameBefore(header, end); !quoted.empty()) return quoted;
        }
        size_t start = end;
        while (start > 0 && isNameByte(header[start - 1], punctuation)) --start;
        while (start < end && !isIdentifierByte(header[start])) ++start;  // a name starts with a word's byte
        if (start == end || !isIdentifierStart(header[start])) {
            if (first_attribute.empty()) return {};  // `"a"(b)`, `(*f)(x)`: the first '(' names nothing
            continue;
        }
        const std::string_view word = header.substr(start, end - start);
        if (start > 0 && header[start - 1] == '@') continue;  // an annotation
        if (!isAttributeWord(word) && !(isMacroCasedWord(word) && wordFollowsGroup(header, at))) {
            // A destructor keeps its '~': `Pool::~Pool()` is no constructor.
            if (language.destructors && start > 0 && header[start - 1] == '~') return header.substr(start - 1, end - start + 1);
            return word;
        }
        if (first_attribute.empty()) first_attribute = word;
    }
    return first_attribute;
}

// Words that may stand before a member's key (`static async *[Symbol.asyncIterator](`, `get "x-y"(`).
constexpr std::array<std::string_view, 9> kMemberModifiers = {"static",  "async",    "get",      "set",     "public",
                                                              "private", "protected", "readonly", "override"};

// Where the type parameters and the '(' after a member's key at `at` end:
// after the '(' (`<T>(` allowed between), or npos when no '(' follows.
size_t parametersAfterKey(std::string_view header, size_t at) {
    at = blanksEnd(header, at);
    if (at < header.size() && header[at] == '<') {
        for (int depth = 0; at < header.size(); ++at) {
            if (header[at] == '<') ++depth;
            if (header[at] == '>' && --depth == 0) break;
        }
        at = blanksEnd(header, at + 1);
    }
    return at < header.size() && header[at] == '(' ? at + 1 : std::string_view::npos;
}

// A member named by a string or a computed key, before its parameters:
// `"starred-block"(node)` names starred-block (a string with blanks names
// nothing), `[Symbol.iterator](c)` names [Symbol.iterator]. Empty when the
// header is no such member.
std::string_view quotedMemberName(std::string_view header) {
    size_t at = 0;
    for (bool modified = true; modified;) {
        modified = false;
        at = skipStar(header, blanksEnd(header, at));
        for (std::string_view word : kMemberModifiers) {
            if (header.substr(at).starts_with(word) && at + word.size() < header.size() &&
                isBlank(byteAt(header, at + word.size()))) {
                at += word.size();
                modified = true;
                break;
            }
        }
    }
    if (at >= header.size()) return {};
    const char open = header[at];
    if (open == '"' || open == '\'') {
        size_t close = at + 1;
        while (close < header.size() && header[close] != open) close += header[close] == '\\' ? 2 : 1;
        if (close >= header.size() || parametersAfterKey(header, close + 1) == std::string_view::npos) return {};
        const std::string_view text = header.substr(at + 1, close - at - 1);
        const bool blank = std::ranges::any_of(text, [](char c) { return isWhitespace(static_cast<uint8_t>(c)); });
        return blank ? std::string_view() : text;
    }
    if (open != '[') return {};
    int depth = 0;
    for (size_t close = at; close < header.size(); ++close) {
        if (header[close] == '[') ++depth;
        if (header[close] != ']' || --depth != 0) continue;
        if (parametersAfterKey(header, close + 1) == std::string_view::npos) return {};
        return header.substr(at, close + 1 - at);
    }
    return {};
}

}  // namespace

namespace {

// Where the first code `=>` of the unit at or after `from` and before `to`
// stands outside parentheses and square brackets (one inside is a
// parameter's type: `(f: () => T) {`), or npos.
size_t firstArrow(std::string_view unit, const UnitText& text, size_t from, size_t to) {
    int depth = 0;
    for (size_t at = from; at + 1 < to; ++at) {
        if (!text.isCode(at)) continue;
        const char c = unit[at];
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (c == '=' && unit[at + 1] == '>' && depth == 0) return at;
    }
    return std::string_view::npos;
}

// The first code '{' of the unit from `from` outside parentheses and square
// brackets: a body's, not a destructured parameter's (`= ({` above `}) =>
// {`) nor a type's inside a list (`(action as { type?: unknown })`); npos
// when none.
size_t bodyBrace(std::string_view unit, const UnitText& text, size_t from) {
    int depth = 0;
    for (size_t at = from; at < unit.size(); ++at) {
        if (!text.isCode(at)) continue;
        const char c = unit[at];
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (c == '{' && depth == 0) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view unitHeaderLine(std::string_view unit, std::span<const SpanClass> classes,
                                const LanguageProfile& language) {
    const UnitText text(unit, classes);
    std::string_view header;
    size_t end = 0;
    for (size_t start = 0; start < unit.size() && header.empty(); start = end + 1) {
        end = std::min(unit.find('\n', start), unit.size());
        header = afterAnnotations(text.codeOfLine(start, end));  // a decorator line leaves nothing
    }
    // A directive is its line; a private method's head (`#run(` above its
    // parameters' lines) runs on as any other's.
    if (header.empty() || (header.starts_with('#') && !language.private_names) ||
        std::ranges::any_of(kKeywords, [header, &language](std::string_view k) {
            return isKeywordOf(k, language) && findKeyword(header, k) != std::string_view::npos;
        })) {
        return header;
    }
    // A signature over several lines runs to the line of the unit's '{'.
    const size_t first = static_cast<size_t>(header.data() - unit.data());
    const size_t brace = bodyBrace(unit, text, first);
    // In a language of brace-less arrows, an arrow before the body's '{'
    // whose expression is no such '{' ends the header (`const f = (x) =>`):
    // braces later in its expression are an object's or a type's.
    if (language.braceless_arrows) {
        const size_t arrow = firstArrow(unit, text, first, std::min(brace, unit.size()));
        size_t next = arrow == std::string_view::npos ? arrow : arrow + 2;
        while (next < unit.size() && (isWhitespace(byteAt(unit, next)) || !text.isCode(next))) ++next;
        // `=> function name(x) {`: a function with braces of its own, named by its word.
        const bool function_word =
            next < unit.size() && unit.substr(next).starts_with("function") &&
            (next + 8 == unit.size() || !isIdentifierByte(unit[next + 8]));
        if (arrow != std::string_view::npos && next != brace && !function_word) {
            return unit.substr(first, arrow + 2 - first);
        }
    }
    if (brace == std::string_view::npos || brace < end) return header;
    // A unit that opens with overload signatures: the first is its header.
    if (language.overload_signatures) {
        const size_t semicolon = text.findCode(';', first, brace);
        if (semicolon != std::string_view::npos) return unit.substr(first, semicolon + 1 - first);
    }
    const std::string_view last = text.codeLineAround(brace);
    return unit.substr(first, static_cast<size_t>(last.data() - unit.data()) + last.size() - first);
}

std::string_view unitNameInHeader(std::string_view header, const LanguageProfile& language) {
    // `#define NAME`, `# define NAME(...)`; any other directive names
    // nothing. A private method, JavaScript's `#name (`, is no directive.
    if (header.starts_with('#') && !language.private_names && !isPrivateMethod(header)) {
        return macroName(header);
    }
    if (isNamespaceHeader(header)) return {};
    header = withoutVisibilityScope(beforeBody(header), language);
    if (const std::string_view word = bodiedWordOf(header, language); !word.empty()) return word;
    for (std::string_view keyword : kKeywords) {
        if (!isKeywordOf(keyword, language)) continue;
        const size_t at = findKeyword(header, keyword);
        if (at == std::string_view::npos) continue;
        const size_t after = blanksEnd(header, at + keyword.size());
        // Ruby's `def self.build(n)` and `def empty?` name build and empty?.
        if (keyword == "def ") return defMethodName(header.substr(after));
        if (keyword == "func ") {
            if (language.backtick_names && after < header.size() && header[after] == '`') {
                return backtickNameBefore(header, header.find('`', after + 1) + 1);
            }
            if (std::optional<std::string_view> name = methodAfterReceiver(header, after)) return *name;
            break;  // a function literal
        }
        const bool function_word = keyword.starts_with("function");
        const std::string_view name = identifierAt(header, keyword == "function " ? skipStar(header, after) : after,
                                                   language.name_punctuation);
        if (!name.empty() || !function_word) return name;
        break;  // a function expression
    }
    const HeaderFunction function = functionOfHeader(header, language);
    if (function.form != ExpressionFunction::None) return function.name;
    if (header.starts_with("test ")) return {};
    if (language.quoted_member_names) {
        if (const std::string_view name = quotedMemberName(header); !name.empty()) return name;
    }
    return nameBeforeParameters(header, language);
}

}  // namespace prask
