#include "impact/definitions/definition_statement.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/type_words.h"

namespace prask {

namespace {

// Blank or comment lines passed over between a signature and its '{'.
constexpr uint32_t kMaxBlankLinesInHead = 2;

// The most lines a head's type parameters run over.
constexpr size_t kMaxTypeParameterLines = 16;

// Directive lines at most passed over from a head's last line to its '{'.
constexpr size_t kMaxConditionalLines = 64;

// The bytes of one body window as code: comment bytes are blanks, and so are
// the lines of a conditional's other branches that a head passes over.
class CodeView {
public:
    CodeView(std::string_view text, std::span<const SpanClass> classes) : text_(text), classes_(classes) {}

    size_t size() const { return text_.size(); }
    bool isComment(size_t i) const { return !classes_.empty() && classes_[i] == SpanClass::Comment; }
    uint8_t operator[](size_t i) const {
        const uint8_t b = byteAt(text_, i);
        return (isComment(i) || (!passed_.empty() && isPassed(i))) && b != '\n' ? ' ' : b;
    }

    // Reads [begin, end) as blanks from now on.
    void pass(size_t begin, size_t end) { passed_.emplace_back(begin, end); }
    const std::vector<std::pair<size_t, size_t>>& passed() const { return passed_; }

private:
    bool isPassed(size_t i) const {
        return std::ranges::any_of(passed_, [i](const auto& range) { return i >= range.first && i < range.second; });
    }

    std::string_view text_;
    std::span<const SpanClass> classes_;
    std::vector<std::pair<size_t, size_t>> passed_;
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

// Whether the '?' at `i` is a wildcard among type arguments (`Comparable<?>`,
// `Map<?, ? extends V>`): '<' or ',' before it, blanks aside.
bool isWildcard(const CodeView& code, size_t i) {
    while (i > 0 && (code[i - 1] == ' ' || code[i - 1] == '\t')) --i;
    return i > 0 && (code[i - 1] == '<' || code[i - 1] == ',');
}

// Whether the word `extern` ends right before `i`, blanks aside.
bool followsExtern(const CodeView& code, size_t i) {
    constexpr std::string_view kExtern = "extern";
    while (i > 0 && (code[i - 1] == ' ' || code[i - 1] == '\t')) --i;
    if (i < kExtern.size() || (i > kExtern.size() && isWordByte(code[i - kExtern.size() - 1]))) return false;
    for (size_t k = 0; k < kExtern.size(); ++k) {
        if (code[i - kExtern.size() + k] != static_cast<uint8_t>(kExtern[k])) return false;
    }
    return true;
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
        } else if (b == '"' && depth == 0 && followsExtern(code, i)) {
            // A linkage (`extern "C" int f(`): its string leads the head.
            while (++i < end && code[i] != '"') {}
        } else if (depth == 0 && !isSignatureByte(b) && !(b == '?' && isWildcard(code, i))) {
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

// '<' minus '>' in code [begin, end), the '>' of `=>` and `->` aside.
int angleBalance(const CodeView& code, size_t begin, size_t end) {
    int balance = 0;
    for (size_t i = begin; i < end; ++i) {
        balance += code[i] == '<';
        balance -= code[i] == '>' && !(i > begin && (code[i - 1] == '=' || code[i - 1] == '-'));
    }
    return balance;
}

// Whether the code before `end` ends with a '<' right after a name
// (`function f<`, `const g = <`), blanks aside: type parameters left open.
bool endsWithOpenAngle(const CodeView& code, size_t end) {
    while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\t' || code[end - 1] == '\r')) --end;
    if (end < 2 || code[end - 1] != '<' || code[end - 2] == '<') return false;
    size_t before = end - 1;
    while (before > 0 && (code[before - 1] == ' ' || code[before - 1] == '\t')) --before;
    return before > 0 && (isWordByte(code[before - 1]) || code[before - 1] == '=');
}

// Whether a parameter inside the parentheses of code [0, end) is declared
// with a type: two words apart by blanks (`unsigned char* view`, `int
// r_type`), the first no `new` (`f(new T())` is a call's argument).
bool declaresParameter(const CodeView& code, size_t end) {
    int depth = 0;
    for (size_t i = 0; i < end; ++i) {
        const uint8_t b = code[i];
        depth += (b == '(') - (b == ')');
        if (depth <= 0 || !isWordByte(b) || (i > 0 && isWordByte(code[i - 1]))) continue;
        size_t word_end = i;
        while (word_end < end && isWordByte(code[word_end])) ++word_end;
        size_t next = word_end;
        while (next < end && (code[next] == ' ' || code[next] == '\t')) ++next;
        const bool is_new = word_end - i == 3 && code[i] == 'n' && code[i + 1] == 'e' && code[i + 2] == 'w';
        if (next > word_end && next < end && isWordByte(code[next]) && !isAsciiDigit(code[i]) && !is_new) return true;
        i = word_end - 1;
    }
    return false;
}

// The first non-blank byte of code at or after `from`, before `end`; `end` when none.
size_t firstCode(const CodeView& code, size_t from, size_t end) {
    while (from < end && (code[from] == ' ' || code[from] == '\t' || code[from] == '\r')) ++from;
    return from;
}

bool startsWithWord(const CodeView& code, size_t at, size_t end, std::string_view word) {
    if (at + word.size() > end) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (code[at + i] != static_cast<uint8_t>(word[i])) return false;
    }
    return at + word.size() == end || !isWordByte(code[at + word.size()]);
}

// Whether the line [begin, end) goes on with a head the lines before it
// began: it opens with a word that only a head's continuation opens with
// (`throws E`, `implements List<E>`, `where T: Clone`, `const override`), a
// return arrow, a base list's ':' or ',', or the head before it ended with
// ',' (a list of bases or of thrown types) or opened a `where` clause.
bool continuesHead(const CodeView& code, size_t begin, size_t end, bool after_list) {
    const size_t at = firstCode(code, begin, end);
    if (at == end) return false;
    if (after_list && isWordByte(code[at])) return true;
    const uint8_t b = code[at];
    if (b == ',' || (b == ':' && (at + 1 == end || code[at + 1] != ':'))) return true;
    if (b == '-' && at + 1 < end && code[at + 1] == '>') return true;
    for (std::string_view word : {"throws", "extends", "implements", "permits", "where", "const", "noexcept",
                                  "override", "final", "requires"}) {
        if (startsWithWord(code, at, end, word)) return true;
    }
    return false;
}

// The directive word of the line [begin, end) (`else` of `#else`, `#  endif`), or empty.
std::string_view directiveWord(const CodeView& code, size_t begin, size_t end, char (&word)[8]) {
    size_t at = firstCode(code, begin, end);
    if (at == end || code[at] != '#') return {};
    at = firstCode(code, at + 1, end);
    size_t length = 0;
    for (; at < end && isWordByte(code[at]) && length < sizeof word; ++at) word[length++] = static_cast<char>(code[at]);
    if (at < end && isWordByte(code[at])) return {};
    return {word, length};
}

// A line of an annotation macro alone, between a head's parameters and its
// body: `__acquires(&hb->lock)`, `__must_hold(&m->lock)`, `__releases(x)`;
// words other than these (`REQUIRES(mu)`, a call) continue no head.
bool isAnnotationLine(const CodeView& code, size_t begin, size_t end) {
    size_t at = firstCode(code, begin, end);
    if (at + 2 >= end || code[at] != '_' || code[at + 1] != '_') return false;
    while (at < end && isWordByte(code[at])) ++at;
    at = firstCode(code, at, end);
    if (at < end && code[at] == '(') {
        int depth = 0;
        for (; at < end; ++at) {
            if (code[at] == ';') return false;
            if (code[at] == '(') ++depth;
            if (code[at] == ')' && --depth == 0) break;
        }
        if (at == end) return false;
        at = firstCode(code, at + 1, end);
    }
    return at == end;
}

// The end of the `#endif` line that closes the conditional whose `#else`,
// `#elif` or `#endif` line starts at `begin` (nested conditionals counted),
// when the branches passed over hold no ';' (declarations, not heads) and
// close within kMaxConditionalLines; none otherwise. A head in one branch of
// `#ifdef A` / `#else` takes the '{' after `#endif` as its body, as a head in
// the last branch does.
std::optional<size_t> conditionalEnd(const CodeView& code, size_t begin) {
    int nesting = 0;
    size_t line = begin;
    for (size_t lines = 0; line < code.size() && lines < kMaxConditionalLines; ++lines) {
        size_t end = line;
        while (end < code.size() && code[end] != '\n') ++end;
        char buffer[8];
        const std::string_view word = directiveWord(code, line, end, buffer);
        if (word == "if" || word == "ifdef" || word == "ifndef") ++nesting;
        if (word == "endif" && nesting-- == 0) return end;
        if (word.empty()) {
            for (size_t i = line; i < end; ++i) {
                if (code[i] == ';' || code[i] == '{' || code[i] == '}') return std::nullopt;
            }
        }
        line = end + 1;
    }
    return std::nullopt;
}

// The position of the first '{' or ';' of [begin, end), or `end`.
size_t firstEnd(const CodeView& code, size_t begin, size_t end) {
    while (begin < end && code[begin] != '{' && code[begin] != ';') ++begin;
    return begin;
}

// Whether the code before `end` ends with ',' (blanks and line breaks aside).
bool endsWithComma(const CodeView& code, size_t end) {
    while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\t' || code[end - 1] == '\r' || code[end - 1] == '\n')) {
        --end;
    }
    return end > 0 && code[end - 1] == ',';
}

// Whether the '<' at `open` follows the word `template` (blanks between)
// and stays open up to `end`: a C++ template's parameters run on.
bool opensTemplateList(std::string_view body, std::span<const SpanClass> classes, size_t open, size_t end) {
    size_t word_end = open;
    while (word_end > 0 && isBlank(byteAt(body, word_end - 1))) --word_end;
    constexpr std::string_view kTemplate = "template";
    if (word_end < kTemplate.size() || body.substr(word_end - kTemplate.size(), kTemplate.size()) != kTemplate) {
        return false;
    }
    const size_t word_start = word_end - kTemplate.size();
    if (word_start > 0 && isWordByte(byteAt(body, word_start - 1))) return false;
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (!classes.empty() && classes[i] != SpanClass::Code) continue;
        depth += (body[i] == '<') - (body[i] == '>');
    }
    return depth > 0;
}

// Whether the '<' at `open` ends its line right after a name or an '='
// (`function f<`, `const g = <`) and stays open up to `end`: type
// parameters listed one a line, each line no definition of its own.
bool opensTypeParameters(std::string_view body, std::span<const SpanClass> classes, size_t open, size_t end) {
    auto code = [&](size_t at) { return classes.empty() || classes[at] == SpanClass::Code; };
    size_t after = open + 1;
    while (after < end && (isBlank(byteAt(body, after)) || body[after] == '\r' || !code(after))) ++after;
    if (after >= end || body[after] != '\n') return false;
    size_t before = open;
    while (before > 0 && isBlank(byteAt(body, before - 1))) --before;
    if (before == 0 || !(isWordByte(byteAt(body, before - 1)) || body[before - 1] == '=')) return false;
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (!code(i)) continue;
        depth += body[i] == '<';
        depth -= body[i] == '>' && !(i > 0 && (body[i - 1] == '=' || body[i - 1] == '-'));
    }
    return depth > 0;
}

}  // namespace

DefinitionStatement definitionStatement(std::string_view body, std::span<const SpanClass> classes, size_t line_start,
                                        std::string& scratch) {
    const size_t limit = std::min(body.size(), line_start + kDefinitionLookAhead);
    const std::string_view window = body.substr(line_start, limit - line_start);
    const std::span<const SpanClass> window_classes =
        classes.empty() ? classes : classes.subspan(line_start, window.size());
    CodeView code(window, window_classes);

    size_t end = std::min(window.find('\n'), window.size());
    size_t last_line = 0;
    size_t taken = end;  // the statement's length: the lone line leaves its line feed out
    int balance = parenBalance(code, 0, end);
    // Type parameters opened at the line's end run over the lines below
    // (`function f<` / `T extends number,` / `>(a: T) {`): the statement
    // takes them, and the parameters after them.
    if (balance == 0 && endsWithOpenAngle(code, end)) {
        int angles = 0;
        size_t line = 0;
        for (size_t lines = 0; line < window.size() && lines < kMaxTypeParameterLines; ++lines) {
            const size_t line_end = std::min(window.find('\n', line), window.size());
            angles += angleBalance(code, line, line_end);
            balance += parenBalance(code, line, line_end);
            last_line = line;
            end = line_end;
            if (angles <= 0) break;
            line = line_end + 1;
        }
        if (angles > 0) {
            end = std::min(window.find('\n'), window.size());
            balance = parenBalance(code, 0, end);
            last_line = 0;
        } else {
            taken = std::min(end + 1, window.size());
        }
    }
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
        // The head goes on over lines that continue it, up to the line that
        // holds its body's '{' or its ';'; it is taken only when that line is
        // found, so a head that runs into other code stays its first lines.
        size_t head_end = end;
        bool in_where = false;  // Rust's `where` clause lists its bounds one a line
        // Only a head at the line's start (a definition at file scope, `mt_height(...)` in a
        // header) passes over blank lines: an indented call above a block (Go's `f(x)`, blank, `{`)
        // heads nothing.
        // A member's head declares its parameters (`pcrela(unsigned char* view,`), which a call's
        // arguments never do: it passes over them too.
        uint32_t blank_lines =
            (window.empty() || isBlank(byteAt(window, 0))) && !declaresParameter(code, end) ? kMaxBlankLinesInHead : 0;
        while (head_end < window.size()) {
            const size_t next = head_end + 1;
            const size_t next_end = std::min(window.find('\n', next), window.size());
            // Blank lines and comment lines stand between a head and its body.
            if (firstCode(code, next, next_end) == next_end && next_end < window.size() &&
                ++blank_lines <= kMaxBlankLinesInHead) {
                head_end = next_end;
                continue;
            }
            // A branch of a conditional that holds another head (`#else`,
            // `#elif`) and the `#endif` that ends it are passed over to the '{'.
            char buffer[8];
            if (const std::string_view word = directiveWord(code, next, next_end, buffer);
                word == "else" || word == "elif" || word == "endif") {
                const std::optional<size_t> endif = conditionalEnd(code, next);
                if (!endif || *endif >= window.size()) break;
                code.pass(next, *endif);
                head_end = *endif;
                continue;
            }
            // Annotations under the parameters (`__acquires(&hb->lock)`) belong to the head.
            if (isAnnotationLine(code, next, next_end) && next_end < window.size()) {
                head_end = next_end;
                continue;
            }
            const size_t stop = firstEnd(code, next, next_end);
            const bool opens = firstCode(code, next, next_end) == stop && stop < next_end && code[stop] == '{';
            if (!opens && !continuesHead(code, next, next_end, in_where || endsWithComma(code, head_end))) break;
            in_where = in_where || startsWithWord(code, firstCode(code, next, next_end), next_end, "where");
            if (!headsBody(code, stop)) break;
            if (stop < next_end) {
                last_line = next;
                taken = std::min(next_end + 1, window.size());
                break;
            }
            head_end = next_end;
        }
        // A head that goes on to the look-ahead's end (a sealed type's long
        // `permits` list) is taken to there: its body lies beyond.
        const bool ran_out = head_end >= window.size() || firstCode(code, head_end + 1, window.size()) == window.size();
        if (ran_out && taken <= head_end && limit < body.size() && window.size() > end) {
            last_line = window.rfind('\n', window.size() - 1) + 1;
            taken = window.size();
        }
    }
    const std::string_view text = window.substr(0, taken);
    std::string_view statement = blankComments(text, window_classes.first(window_classes.empty() ? 0 : taken), scratch);
    if (!code.passed().empty()) {
        if (statement.data() != scratch.data()) scratch.assign(statement);
        for (const auto& [begin, end] : code.passed()) {
            for (size_t i = begin; i < std::min(end, scratch.size()); ++i) {
                if (scratch[i] != '\n') scratch[i] = ' ';
            }
        }
        statement = scratch;
    }
    return {statement, line_start + last_line};
}

bool insideOpenList(std::string_view body, std::span<const SpanClass> classes, size_t line_start) {
    const size_t floor = line_start > kDefinitionLookAhead ? line_start - kDefinitionLookAhead : 0;
    int depth = 0;  // closers seen minus openers, walking back
    for (size_t i = line_start; i > floor; --i) {
        if (!classes.empty() && classes[i - 1] != SpanClass::Code) continue;
        const char c = body[i - 1];
        if (c == ')' || c == ']') ++depth;
        if (c == '(' || c == '[') {
            if (depth == 0) return true;
            --depth;
        }
        if (depth == 0 && c == '<' &&
            (opensTemplateList(body, classes, i - 1, line_start) || opensTypeParameters(body, classes, i - 1, line_start))) {
            return true;
        }
        if (depth == 0 && (c == '{' || c == '}' || c == ';')) return false;
    }
    return false;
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
