#include "impact/units/unit_header.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/type_words.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"

namespace prask {

namespace {

// Words of every language the brace pass reads, beside a language's own.
// `match` and `defer` are words of some only: elsewhere they name functions
// and methods. A word counts whole: `else` is no control word at the start
// of `elsewhere(x)`.
constexpr std::array<ControlWord, 8> kSharedControlWords = {{{"if", Follow::Anything},
                                                             {"for", Follow::Anything},
                                                             {"while", Follow::Anything},
                                                             {"switch", Follow::Anything},
                                                             {"catch", Follow::Anything},
                                                             {"else", Follow::Anything},
                                                             {"do", Follow::Anything},
                                                             {"try", Follow::Anything}}};

bool isIdentifierStart(uint8_t b) { return isAsciiAlpha(b) || b == '_' || b == '$'; }
bool isIdentifierByte(uint8_t b) { return isWordByte(b) || b == '$'; }

size_t skipBlanksFrom(std::string_view text, size_t at) {
    while (at < text.size() && isWhitespace(byteAt(text, at))) ++at;
    return at;
}

// The end of the identifier at `at` (`at` itself when none starts there).
size_t identifierEnd(std::string_view text, size_t at) {
    if (at >= text.size() || !isIdentifierStart(byteAt(text, at))) return at;
    while (at < text.size() && isIdentifierByte(byteAt(text, at))) ++at;
    return at;
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || !isIdentifierByte(byteAt(text, word.size())));
}

// The last non-blank byte before `at`, or 0.
uint8_t lastBefore(std::string_view text, size_t at) {
    while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
    return at == 0 ? 0 : byteAt(text, at - 1);
}

// The text after a leading `}` and a label.
std::string_view afterCloseAndLabel(std::string_view line) {
    line = line.substr(skipBlanksFrom(line, 0));
    while (line.starts_with('}')) line = line.substr(skipBlanksFrom(line, 1));
    const size_t label = identifierEnd(line, 0);
    if (label > 0 && label < line.size() && line[label] == ':' && (label + 1 == line.size() || line[label + 1] != ':')) {
        line = line.substr(skipBlanksFrom(line, label + 1));
    }
    return line;
}

bool startsWithControlWord(std::string_view text, const LanguageProfile& language) {
    auto starts = [text](const ControlWord& control) {
        if (!startsWithWord(text, control.word)) return false;
        const size_t next = skipBlanksFrom(text, control.word.size());
        switch (control.follow) {
            case Follow::Anything: return true;
            case Follow::Parenthesis: return next < text.size() && text[next] == '(';
            case Follow::Nothing: return next == text.size();
        }
        return false;
    };
    return std::ranges::any_of(kSharedControlWords, starts) || std::ranges::any_of(language.control_words, starts);
}

bool opensControlLine(std::string_view line, const LanguageProfile& language) {
    line = afterCloseAndLabel(line);
    if (startsWithControlWord(line, language)) return true;
    // A control expression returned or yielded: Java's `return switch (k)`,
    // Rust's `return match v`.
    for (std::string_view word : {"return", "yield"}) {
        if (startsWithWord(line, word) && startsWithControlWord(line.substr(skipBlanksFrom(line, word.size())), language)) {
            return true;
        }
    }
    // A match arm's value: `Kind::Repeat(ref x) => match x.kind {`.
    if (const size_t arrow = line.rfind("=>"); language.match_arms && arrow != std::string_view::npos &&
                                               startsWithControlWord(line.substr(skipBlanksFrom(line, arrow + 2)), language)) {
        return true;
    }
    // `let n = match parse(v)`, `val kind = when (x)`
    const size_t assignment = findAssignment(line);
    return assignment != std::string_view::npos &&
           startsWithControlWord(line.substr(skipBlanksFrom(line, assignment + 1)), language);
}

// A quote that opens a character literal (`'('`, `'\n'`), not a Rust
// lifetime (`Context<'_>`, `&'a str`).
bool isCharLiteralAt(std::string_view text, size_t at) {
    if (at + 2 < text.size() && text[at + 2] == '\'') return true;
    return at + 1 < text.size() && text[at + 1] == '\\';
}

// Bracket depth, '(' and '[' only, before each position of a text; a
// closer never takes it below 0.
class Depths {
public:
    explicit Depths(std::string_view text) : text_(text) {}
    // Brackets inside quotes do not count: `log("a(b")` closes its call.
    int at(size_t position) const {
        int depth = 0;
        char quote = 0;
        for (size_t i = 0; i < position && i < text_.size(); ++i) {
            const char c = text_[i];
            if (quote != 0) {
                if (c == '\\') ++i;
                else if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '`') quote = c;
            if (c == '\'' && isCharLiteralAt(text_, i)) quote = c;
            if (c == '(' || c == '[') ++depth;
            if ((c == ')' || c == ']') && depth > 0) --depth;
        }
        return depth;
    }

private:
    std::string_view text_;
};

// The '(' that the ')' at `close` closes, or npos.
size_t openerOf(std::string_view text, size_t close) {
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (text[i] == ')' || text[i] == ']') ++depth;
        if ((text[i] == '(' || text[i] == '[') && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The ')' that closes the '(' at `open`, or npos.
size_t closerOf(std::string_view text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(' || text[i] == '[') ++depth;
        if ((text[i] == ')' || text[i] == ']') && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Where an `async` that stands before `start` starts, else `start`.
size_t withAsync(std::string_view text, size_t start) {
    size_t before = start;
    while (before > 0 && isWhitespace(byteAt(text, before - 1))) --before;
    constexpr std::string_view kAsync = "async";
    if (before >= kAsync.size() && text.substr(before - kAsync.size(), kAsync.size()) == kAsync &&
        (before == kAsync.size() || !isIdentifierByte(byteAt(text, before - kAsync.size() - 1)))) {
        return before - kAsync.size();
    }
    return start;
}

// Where the type parameters of a generic arrow start, when they stand right
// before its '(' at `open` (`= <T extends number,>(a: T) =>`, over lines
// too) where a value starts; else `open`.
size_t withTypeParameters(std::string_view text, size_t open) {
    const size_t close = [&] {
        size_t at = open;
        while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
        return at > 0 && text[at - 1] == '>' ? at - 1 : std::string_view::npos;
    }();
    if (close == std::string_view::npos) return open;
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (text[i] == '>' && !(i > 0 && (text[i - 1] == '=' || text[i - 1] == '-'))) ++depth;
        if (text[i] != '<' || --depth != 0) continue;
        const uint8_t before = lastBefore(text, i);
        return before == 0 || before == '=' || before == '(' || before == ',' || before == ':' ? i : open;
    }
    return open;
}

// The start of the parameters before `end` (an arrow's or a lambda's): the
// '(' of a ')' there or of one a return type follows (`(x: T): R =>`), else
// the identifier there, with an `async` before them.
size_t parametersStart(std::string_view text, size_t end) {
    while (end > 0 && isWhitespace(byteAt(text, end - 1))) --end;
    size_t close = end > 0 && text[end - 1] == ')' ? end - 1 : std::string_view::npos;
    if (close == std::string_view::npos) {
        const size_t last = text.substr(0, end).rfind(')');
        if (last != std::string_view::npos && skipBlanksFrom(text, last + 1) < end &&
            text[skipBlanksFrom(text, last + 1)] == ':') {
            close = last;
        }
    }
    size_t start = end;
    if (close != std::string_view::npos) {
        start = openerOf(text, close);
        if (start == std::string_view::npos) return end;
        start = withTypeParameters(text, start);
    } else {
        while (start > 0 && isIdentifierByte(byteAt(text, start - 1))) --start;
    }
    return withAsync(text, start);
}

// Where a word starts in `text` as a whole word, from `from`, or npos.
size_t findWord(std::string_view text, std::string_view word, size_t from = 0) {
    for (size_t at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1)) {
        if ((at == 0 || !isIdentifierByte(byteAt(text, at - 1))) &&
            (at + word.size() == text.size() || !isIdentifierByte(byteAt(text, at + word.size())))) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The end of a type parameter list `<...>` at `at` (`<T, F extends (...a:
// any[]) => any>`): after its closing '>', the '>' of an arrow inside not
// counted; `at` itself when none starts there or it does not close.
size_t typeParametersEnd(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '<') return at;
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] == '<') ++depth;
        if (text[i] == '>' && text[i - 1] != '=' && --depth == 0) return i + 1;
    }
    return at;
}

// After the keyword `function` at `at` (and a generator's '*'): "(..." for
// a function expression, "name(..." or "name<T>(..." for a named one; empty
// when no '(' follows as either, so the word is no keyword there (`char
// *function,`).
std::string_view functionKeywordTail(std::string_view header, size_t at) {
    size_t next = skipBlanksFrom(header, at + 8);
    if (next < header.size() && header[next] == '*') next = skipBlanksFrom(header, next + 1);
    const size_t open = skipBlanksFrom(header, typeParametersEnd(header, identifierEnd(header, next)));
    if (open >= header.size() || header[open] != '(') return {};
    return header.substr(next);
}

// Where the function expression of a header starts, or npos when the header
// names its function (`function f(`, `func (r *T) f(`) or holds none.
size_t expressionStart(std::string_view header, const LanguageProfile& language) {
    const FunctionWords words = language.function_words;
    // An arrow at depth 0 (one inside parentheses is a parameter's type) in
    // a header that ends with one: another is a result's type (`not(p):
    // (v: T) => boolean`).
    int depth = 0;
    for (size_t at = 0; header.ends_with("=>") && at + 1 < header.size(); ++at) {
        const char c = header[at];
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (c == '=' && header[at + 1] == '>' && depth == 0) return parametersStart(header, at);
    }
    if (const size_t at = words.function ? findWord(header, "function") : std::string_view::npos;
        at != std::string_view::npos) {
        const std::string_view after = functionKeywordTail(header, at);
        if (after.starts_with('(')) return withAsync(header, at);
        if (!after.empty()) return std::string_view::npos;  // `function name(`
        // Else a word of another kind: `const char *function` in C.
    }
    if (const size_t at = words.func ? findWord(header, "func") : std::string_view::npos;
        at != std::string_view::npos) {
        const size_t open = skipBlanksFrom(header, at + 4);
        if (open >= header.size() || header[open] != '(') return std::string_view::npos;  // `func name(`
        // `func (r *T) name(` has a receiver before its name.
        const size_t close = closerOf(header, open);
        if (close == std::string_view::npos) return at;
        const size_t name = skipBlanksFrom(header, close + 1);
        const size_t name_end = identifierEnd(header, name);
        const size_t after = skipBlanksFrom(header, name_end);
        if (name_end != name && after < header.size() && (header[after] == '(' || header[after] == '[')) {
            return std::string_view::npos;
        }
        return at;
    }
    // Java's `(a, b) ->` ends the header.
    if (header.ends_with("->")) return parametersStart(header, header.size() - 2);
    // A lambda, `[&](int y)` or `[&]`, or a closure, `|x|` or `move |x|`,
    // where a value starts: after an assignment, an opening, a comma or a
    // key, or first.
    for (size_t at = 0; at < header.size(); ++at) {
        const char c = header[at];
        if (!(c == '[' && language.capture_lambdas) && !(c == '|' && language.bar_closures)) continue;
        size_t start = at;
        if (c == '|' && findWord(header.substr(0, at), "move") != std::string_view::npos) {
            start = header.substr(0, at).rfind("move");
        }
        const uint8_t before = lastBefore(header, start);
        if (before != 0 && before != '=' && before != '(' && before != ',' && before != ':') continue;
        if (c == '[') {
            // A capture list comes before parameters or the body, unlike
            // an attribute (`[[nodiscard]]`, `[HttpGet("x")] public`).
            const size_t close = closerOf(header, at);
            if (close == std::string_view::npos) return std::string_view::npos;
            const size_t next = skipBlanksFrom(header, close + 1);
            if ((at + 1 < header.size() && header[at + 1] == '[') ||
                (next < header.size() && header[next] != '(' && !startsWithWord(header.substr(next), "mutable"))) {
                continue;
            }
        }
        return start;
    }
    return std::string_view::npos;
}

// The name an expression starting at `start` is assigned to: the last
// identifier before an `=`, `:=` or key ':' that directly precedes it
// (`Foo.prototype.bar`, `const f: Handler`, `auto f`, `table[key]`); empty
// when none.
std::string_view assignedName(std::string_view header, size_t start) {
    size_t end = start;
    while (end > 0 && isWhitespace(byteAt(header, end - 1))) --end;
    if (end == 0) return {};
    std::string_view left;
    if (header[end - 1] == '=') {
        if (end >= 2 && std::string_view("=!<>").find(header[end - 2]) != std::string_view::npos) return {};
        left = header.substr(0, end >= 2 && header[end - 2] == ':' ? end - 2 : end - 1);
        // A type annotation, `const f: Handler =`, follows the name.
        const size_t assignment_line = left.rfind('\n') == std::string_view::npos ? 0 : left.rfind('\n') + 1;
        for (size_t i = assignment_line; i < left.size(); ++i) {
            if (left[i] == ':' && (i + 1 == left.size() || left[i + 1] != ':') && (i == 0 || left[i - 1] != ':')) {
                left = left.substr(0, i);
                break;
            }
        }
    } else if (header[end - 1] == ':' && (end < 2 || header[end - 2] != ':')) {
        left = header.substr(0, end - 1);  // a key: `foo: function (`
    } else {
        return {};
    }
    size_t name_end = left.size();
    while (name_end > 0 && isWhitespace(byteAt(left, name_end - 1))) --name_end;
    // A key written as a string, `'no-undef': function (`, is named by its text.
    if (header[end - 1] == ':' && name_end > 0 && (left[name_end - 1] == '\'' || left[name_end - 1] == '"')) {
        const size_t open = left.rfind(left[name_end - 1], name_end - 2);
        if (open == std::string_view::npos || open + 1 >= name_end - 1) return {};
        const std::string_view text = left.substr(open + 1, name_end - 2 - open);
        const bool blank = std::ranges::any_of(text, [](char c) { return isWhitespace(static_cast<uint8_t>(c)); });
        return blank ? std::string_view() : text;
    }
    // A computed member, `webidl.converters['DOMString'] =`, is named after
    // the member that holds it.
    if (name_end > 0 && left[name_end - 1] == ']') {
        name_end = openerOf(left, name_end - 1);
        if (name_end == std::string_view::npos) return {};
        while (name_end > 0 && isWhitespace(byteAt(left, name_end - 1))) --name_end;
    }
    size_t name_start = name_end;
    while (name_start > 0 && isIdentifierByte(byteAt(left, name_start - 1))) --name_start;
    if (name_start == name_end || !isIdentifierStart(byteAt(left, name_start))) return {};
    return left.substr(name_start, name_end - name_start);
}

// A run of an identifier chain at the start of a line: `a.b(c).d(e)`.
bool isCall(std::string_view line) {
    if (line.empty() || !isIdentifierStart(byteAt(line, 0)) || !line.ends_with(')')) return false;
    int depth = 0;
    bool called = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '(' || c == '[') {
            ++depth;
            called = called || c == '(';
        } else if (c == ')' || c == ']') {
            if (--depth < 0) return false;
        } else if (depth == 0 && !isIdentifierByte(byteAt(line, i)) && c != '.' && c != '!' && c != '?') {
            return false;  // a blank or an operator outside the arguments: no bare call
        }
    }
    return depth == 0 && called;
}

bool isAssignmentStatement(std::string_view line) {
    const size_t assignment = findAssignment(line);
    if (assignment == std::string_view::npos || assignment + 1 == line.size()) return false;
    int depth = 0;
    for (char c : line) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth < 0) return false;
    }
    if (depth != 0) return false;
    const uint8_t last = byteAt(line, line.size() - 1);
    const bool ends_operand = isIdentifierByte(last) || last == ')' || last == ']' || last == '"' || last == '\'' ||
                              last == '`';
    // `const f = async (x) =>` and `x = function` run on into a body.
    const std::string_view value = line.substr(assignment + 1);
    return ends_operand && findWord(value, "function") == std::string_view::npos &&
           findWord(value, "func") == std::string_view::npos;
}

// A line that loads or re-exports a module, whole on its line: `import {
// a } from './b'`, `import './x'`, `export * from './y'`, the `} from './g'`
// or `a } from './g'` that ends an import over lines, Go's `import "fmt"`
// (its brackets all close and a quote ends it), Kotlin's `import a.b.C`;
// and a directive string alone (`'use strict'`).
bool isModuleLine(std::string_view line) {
    if (line.empty()) return false;
    // Kotlin's and Swift's `import a.b.C`, `import a.b.*`, a `package a.b`.
    for (std::string_view word : {"import", "package"}) {
        if (startsWithWord(line, word) && word.size() < line.size() &&
            std::ranges::all_of(line.substr(word.size()), [](char c) {
                return isIdentifierByte(static_cast<uint8_t>(c)) || c == '.' || c == '*' || c == ' ' || c == '\t';
            })) {
            return true;
        }
    }
    const char last = line.back();
    if (last != '\'' && last != '"' && last != '`') return false;
    // `... } from './b'`: the end of an import or export, whatever lines it began on.
    if (const size_t open = line.rfind(last, line.size() - 2); open != std::string_view::npos) {
        size_t end = open;
        while (end > 0 && isWhitespace(byteAt(line, end - 1))) --end;
        constexpr std::string_view kFrom = "from";
        if (line.substr(0, end).ends_with(kFrom) &&
            (end == kFrom.size() || !isIdentifierByte(byteAt(line, end - kFrom.size() - 1)))) {
            return true;
        }
    }
    const bool leads = startsWithWord(line, "import") || startsWithWord(line, "export") || line.front() == last;
    if (!leads) return false;
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') quote = c;
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth < 0) return false;
    }
    return depth == 0 && quote == 0;
}

}  // namespace

bool opensControlBlock(std::string_view header, const LanguageProfile& language) {
    for (size_t start = 0; start < header.size();) {
        const size_t end = std::min(header.find('\n', start), header.size());
        if (opensControlLine(header.substr(start, end - start), language)) return true;
        start = end + 1;
    }
    return false;
}

bool holdsFunctionWord(std::string_view header, const LanguageProfile& language) {
    const FunctionWords words = language.function_words;
    // A word and the blank after it: `fn` alone or after a blank (`pub fn `,
    // not `(fn `), `func` and `function` where a word starts (not `thread_func`).
    auto starts = [header](std::string_view word, bool after_blank_only) {
        for (size_t at = header.find(word); at != std::string_view::npos; at = header.find(word, at + 1)) {
            if (at == 0 || (after_blank_only ? header[at - 1] == ' ' : !isIdentifierByte(byteAt(header, at - 1)))) {
                return true;
            }
        }
        return false;
    };
    return (words.fn && starts("fn ", true)) || (words.func && starts("func ", false)) ||
           (words.function && starts("function ", false)) || header.find("=>") != std::string_view::npos;
}

namespace {

// A head of `head_words` without a body: a word of them before its first
// '(', and after the ')' that closes it no '{' nor '=' (Kotlin's expression
// body) on its lines.
bool isBodilessHead(std::string_view statement, const LanguageProfile& language) {
    const size_t open = statement.find('(');
    if (open == std::string_view::npos) return false;
    const std::string_view head = statement.substr(0, open);
    if (!anyAsciiWord(head, [&language](std::string_view word) {
            return std::ranges::find(language.head_words, word) != language.head_words.end();
        })) {
        return false;
    }
    const size_t close = closerOf(statement, open);
    return close != std::string_view::npos && statement.find_first_of("{=", close) == std::string_view::npos;
}

}  // namespace

bool isBodilessSignature(std::string_view statement, const LanguageProfile& language) {
    if (language.bodiless_heads_declare) return isBodilessHead(statement, language);
    if (!language.overload_signatures || !language.function_words.function) return false;
    while (!statement.empty() && isWhitespace(byteAt(statement, statement.size() - 1))) statement.remove_suffix(1);
    const size_t at = findWord(statement, "function");
    if (at == std::string_view::npos || statement.empty()) return false;
    for (size_t i = 0; i < at; ++i) {
        if (!isWordByte(byteAt(statement, i)) && !isWhitespace(byteAt(statement, i))) return false;
    }
    const char last = statement.back();
    return last != '{' && last != '}' && last != '=' && !statement.ends_with("=>");
}

HeaderFunction functionOfHeader(std::string_view header, const LanguageProfile& language) {
    const FunctionWords words = language.function_words;
    // A named function expression, `xs.map(function getPriority(x)`, is a
    // unit of its own name wherever it stands.
    if (const size_t at = words.function ? findWord(header, "function") : std::string_view::npos;
        at != std::string_view::npos) {
        const std::string_view after = functionKeywordTail(header, at);
        if (!after.empty() && !after.starts_with('(')) return {};
    }
    if (Depths(header).at(header.size()) > 0) return {ExpressionFunction::Argument, {}};
    const size_t start = expressionStart(header, language);
    if (start == std::string_view::npos) return {};
    if (Depths(header).at(start) > 0) return {ExpressionFunction::Argument, {}};
    const std::string_view name = assignedName(header, start);
    if (name.empty()) return {ExpressionFunction::Operand, {}};
    return {ExpressionFunction::Assigned, name};
}

// A switch's label (`case string:`, `default:`), or a `return` whose
// brackets all close and whose value ends on the line (`return f(v)`, no
// `return a &&`).
bool isLabelOrReturn(std::string_view line) {
    if ((startsWithWord(line, "case") || startsWithWord(line, "default")) && line.ends_with(':')) return true;
    if (!startsWithWord(line, "return")) return false;
    int depth = 0;
    for (char c : line) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth < 0) return false;
    }
    const uint8_t last = byteAt(line, line.size() - 1);
    return depth == 0 && (isIdentifierByte(last) || last == ')' || last == ']' || last == '}' || last == '"' ||
                          last == '\'' || last == '`');
}

bool isCompleteStatement(std::string_view line) {
    return isCall(line) || isAssignmentStatement(line) || isModuleLine(line) || isLabelOrReturn(line);
}

bool holdsAssignedFunction(std::string_view header, std::string_view name, const LanguageProfile& language) {
    // A `function` expression holds itself wherever it stands, as an arrow does not.
    if (language.function_holding_word.empty() || !header.ends_with("=>")) return true;
    if (name.data() < header.data() || name.data() > header.data() + header.size()) return false;
    return wordBefore(header, static_cast<size_t>(name.data() - header.data())) == language.function_holding_word;
}

bool bracesParameterType(std::string_view header, const LanguageProfile& language) {
    // The innermost '(' left open, quotes passed over as Depths does.
    std::vector<size_t> opens;
    char quote = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        const char c = header[i];
        if (quote != 0) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '`' || (c == '\'' && isCharLiteralAt(header, i))) quote = c;
        if (c == '(') opens.push_back(i);
        if (c == ')' && !opens.empty()) opens.pop_back();
    }
    return !opens.empty() && !holdsFunctionWord(header.substr(opens.back()), language);
}

std::string_view withoutWhereClause(std::string_view header) {
    int depth = 0;
    for (size_t at = 0; at < header.size(); ++at) {
        const char c = header[at];
        if (c == '(' || c == '[' || c == '<') ++depth;
        if ((c == ')' || c == ']' || (c == '>' && at > 0 && header[at - 1] != '-' && header[at - 1] != '=')) &&
            depth > 0) {
            --depth;
        }
        if (depth != 0 || at == 0 || !startsWithWord(header.substr(at), "where") ||
            isIdentifierByte(byteAt(header, at - 1))) {
            continue;
        }
        const size_t next = skipBlanksFrom(header, at + 5);
        if (next < header.size() && header[next] != '(') return header.substr(0, at);
    }
    return header;
}

bool assignsBeforeParameters(std::string_view header) {
    int depth = 0;
    bool assigned = false;  // in the statement the last ';' began
    for (size_t i = 0; i < header.size(); ++i) {
        const char c = header[i];
        if (c == '(' && depth == 0) return assigned;
        if (c == ';' && depth == 0) assigned = false;
        if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
        if ((c == ')' || c == ']' || c == '}' || c == '>') && depth > 0) --depth;
        if (c != '=' || depth != 0) continue;
        const char after = i + 1 < header.size() ? header[i + 1] : ' ';
        if (after == '=' || after == '>') {
            ++i;
            continue;
        }
        // `operator=(`, `operator+=(`, `operator<=(`: an operator's name.
        size_t end = i;
        while (end > 0 && std::string_view("+-*/%^&|<>!= \t").find(header[end - 1]) != std::string_view::npos) --end;
        constexpr std::string_view kOperator = "operator";
        if (header.substr(0, end).ends_with(kOperator)) continue;
        const char before = i > 0 ? header[i - 1] : ' ';
        assigned = assigned || (before != '!' && before != '<' && before != '>');
    }
    return assigned;
}

std::string_view withoutVisibilityScope(std::string_view header, const LanguageProfile& language) {
    const std::string_view word = language.scoped_visibility;
    if (word.empty() || !header.starts_with(word)) return header;
    const size_t open = skipBlanksFrom(header, word.size());
    if (open >= header.size() || header[open] != '(') return header;
    const size_t close = closerOf(header, open);
    if (close == std::string_view::npos) return header;
    return header.substr(skipBlanksFrom(header, close + 1));
}

std::string_view bodiedWordOf(std::string_view header, const LanguageProfile& language) {
    if (language.bodied_words.empty()) return {};
    header = header.substr(0, std::min(header.find('{'), header.size()));
    size_t end = header.size();
    while (end > 0 && isWhitespace(byteAt(header, end - 1))) --end;
    size_t start = end;
    while (start > 0 && isIdentifierByte(byteAt(header, start - 1))) --start;
    const std::string_view word = header.substr(start, end - start);
    if (word.empty() || std::ranges::find(language.bodied_words, word) == language.bodied_words.end()) return {};
    const std::string_view before = header.substr(0, start);
    return before.find_first_of("()=:.,;") == std::string_view::npos ? word : std::string_view();
}

bool extendsType(std::string_view statement, const LanguageProfile& language) {
    if (language.extension_words.empty()) return false;
    size_t at = skipBlanksFrom(statement, 0);
    for (;;) {
        const size_t end = identifierEnd(statement, at);
        if (end == at) return false;
        const std::string_view word = statement.substr(at, end - at);
        if (std::ranges::find(language.extension_words, word) != language.extension_words.end()) return true;
        if (!std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; })) return false;
        at = skipBlanksFrom(statement, end);
    }
}

}  // namespace prask
