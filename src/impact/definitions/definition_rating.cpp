#include "impact/definitions/definition_rating.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes.h"
#include "impact/definitions/body_statements.h"
#include "impact/definitions/definition_statement.h"
#include "impact/definitions/enum_bodies.h"
#include "impact/definitions/language_forms.h"
#include "impact/definitions/preprocessor_lines.h"
#include "impact/definitions/typescript_forms.h"
#include "impact/definitions/type_words.h"
#include "impact/definitions/typedef_forms.h"
#include "impact/lexer/lexer.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"

namespace prask {

namespace {

// Whether a block's head lists names a module lends or lends on (`import {`,
// `import type {`, `export {`): its lines bind them to another file's
// definitions and define none.
bool isModuleListHead(std::string_view head) {
    size_t at = 0;
    for (size_t words = 0;; ++words) {
        while (at < head.size() && isWhitespace(byteAt(head, at))) ++at;
        if (at == head.size()) return words > 0;
        const size_t end = wordBytesEnd(head, at);
        const std::string_view word = head.substr(at, end - at);
        if (words == 0 ? word != "import" && word != "export" : word != "type") return false;
        at = end;
    }
}

// The form of `name` where it stands as the new name of an item of a list
// that lends names on (`A as name`, `type A as name`, `default as name`):
// after `as` and another word, before ',', '}' or the line's end; a type's
// after `type`. `in_list`: the statement is a line of such a list; else the
// list is the statement's own `export { ... }`. None elsewhere.
std::optional<DefinitionForm> lentOnAs(std::string_view s, std::string_view name, bool in_list) {
    if (!in_list) {
        const size_t end = wordBytesEnd(s, 0);
        if (s.substr(0, end) != "export" || s.find('{', end) == std::string_view::npos) return std::nullopt;
    }
    for (size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isWordByte(byteAt(s, at - 1))) || wordBytesEnd(s, at) != end) continue;
        if (wordBefore(s, at) != "as") continue;
        size_t as = at;
        while (as > 0 && isBlank(byteAt(s, as - 1))) --as;
        as -= 2;
        const std::string_view lent = wordBefore(s, as);
        if (lent.empty()) continue;
        if (!in_list && s.rfind('{', at) == std::string_view::npos) continue;
        const size_t next = blanksEnd(s, end);
        if (next < s.size() && s[next] != ',' && s[next] != '}' && s[next] != '\r' && s[next] != '\n') continue;
        const size_t lent_at = static_cast<size_t>(lent.data() - s.data());
        return wordBefore(s, lent_at) == "type" ? DefinitionForm::Type : DefinitionForm::Line;
    }
    return std::nullopt;
}

// Whether a block's head opens a list that lends names on: `export {`, `export type {`.
bool isExportListHead(std::string_view head) {
    const size_t at = blanksEnd(head, 0);
    return isModuleListHead(head) && head.substr(at, wordBytesEnd(head, at) - at) == "export";
}

constexpr bool isQuote(uint8_t b) { return b == '\'' || b == '"' || b == '`'; }
constexpr bool isTailTrim(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == ';'; }

// Words after which a '<' opens type parameters, blanks between
// (`template <int N>`, Java's `public static <K,V> Map<K,V> f(`).
constexpr bool isTypeParameterWord(std::string_view word) {
    return word == "template" || word == "static" || word == "public" || word == "private" || word == "protected" ||
           word == "final" || word == "abstract" || word == "synchronized" || word == "native" || word == "default";
}

// Whether `mut` or `const` right after '*' or '&' stands before `at`: the
// name there is a pointer's or a reference's type (`*mut c_void`).
bool followsPointerWord(std::string_view s, size_t at) {
    const std::string_view word = wordBefore(s, at);
    if (word != "mut" && word != "const") return false;
    size_t i = at;
    while (i > 0 && isBlank(byteAt(s, i - 1))) --i;
    i -= word.size();
    while (i > 0 && isBlank(byteAt(s, i - 1))) --i;
    return i > 0 && (s[i - 1] == '*' || s[i - 1] == '&');
}

// Whether the text ends with a C++ operator's name: `operator[]`, `operator==`.
bool endsWithOperatorName(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && std::string_view("[]=<>!+-*/%^&|~").find(text[end - 1]) != std::string_view::npos) --end;
    while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    const std::string_view head = text.substr(0, end);
    return end < text.size() && head.ends_with("operator") &&
           (head.size() == 8 || !isWordByte(byteAt(head, head.size() - 9)));
}

// Whether the '<' at `open` opens type arguments or parameters, not a
// comparison: it follows a word with no blank between (`Map<K,V>`,
// `pair<int, int>`), a word that heads type parameters, or nothing; and its
// '>' closes before a ';', '{' or '}' (so `a < b, c > d` stays an
// expression, '<' after a blank).
bool opensTypeArguments(std::string_view text, size_t open) {
    size_t before = open;
    if (before == 0 || !isWordByte(byteAt(text, before - 1))) {
        while (before > 0 && isBlank(byteAt(text, before - 1))) --before;
        size_t start = before;
        while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
        if (before != 0 && !isTypeParameterWord(text.substr(start, before - start))) return false;
    }
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char b = text[i];
        if (b == ';' || b == '{' || b == '}') return false;
        if (b == '<') ++depth;
        if (b == '>' && text[i - 1] != '-' && --depth == 0) return true;
    }
    return false;
}

// The scan of the bytes before an occurrence, carried forward from one
// occurrence to the next: the bytes before an earlier occurrence are scanned
// the same way for every later one. A word that runs past the current
// occurrence is left uncommitted and counted only for that occurrence.
struct PrefixScan {
    std::string_view text;
    size_t position = 0;
    uint8_t words = 0;  // capped at 255
    uint16_t paren = 0;
    uint16_t bracket = 0;
    uint16_t brace = 0;
    uint16_t angle = 0;  // type arguments: a ',' inside them taints nothing
    size_t angle_closed = std::string_view::npos;  // the '>' that last closed type arguments at the top
    bool tainted = false;
    // At the top, a ':' or "->" followed a parameter list's ')': what comes
    // after is a return type (`f(): A & B {`, `fn f() -> T {`).
    bool return_type = false;
    bool in_string = false;  // set by advance: its limit lies inside a string argument
    uint16_t quoted_paren = 0;  // the least paren depth a passed string stood at, while open

    bool atTop() const { return paren == 0 && bracket == 0 && brace == 0 && angle == 0; }

    // Whether a ')' is the last byte before `position`, blanks aside.
    bool followsList() const {
        size_t at = position;
        while (at > 0 && isBlank(byteAt(text, at - 1))) --at;
        return at > 0 && text[at - 1] == ')';
    }

    // Whether the word `extern` at the top is the last before `position`, blanks aside.
    bool followsExtern() const {
        constexpr std::string_view kExtern = "extern";
        size_t at = position;
        while (at > 0 && isBlank(byteAt(text, at - 1))) --at;
        return atTop() && at >= kExtern.size() && text.substr(at - kExtern.size(), kExtern.size()) == kExtern &&
               !isWordCharBefore(text, at - kExtern.size());
    }

    // After the string whose quote is at `open`: its closing quote, a
    // backslash escaping the byte after it; the text's end when none.
    size_t stringEnd(size_t open) const {
        for (size_t i = open + 1; i < text.size(); ++i) {
            if (text[i] == '\\') ++i;
            else if (text[i] == text[open]) return i + 1;
        }
        return text.size();
    }

    // Scans up to `limit`; returns the words the prefix ending there adds
    // beyond the committed count (0 or 1, for a word cut by the limit).
    uint8_t advance(size_t limit) {
        while (position < limit && !tainted) {
            uint8_t b = byteAt(text, position);
            // A string inside parentheses is an argument: of an attribute
            // macro before a signature (`TARGET_ATTRIBUTE("bmi2") static
            // size_t f(`), passed over whole; at the top it taints.
            if (isQuote(b) && paren > 0) {
                const size_t end = stringEnd(position);
                if (end > limit) {
                    in_string = true;  // the occurrence is in the string: no name of code
                    return 0;
                }
                position = end;
                if (quoted_paren == 0 || paren < quoted_paren) quoted_paren = paren;
                continue;
            }
            // A linkage or ABI after `extern` (`extern "C" int f(`, Rust's
            // `pub extern "C" fn f(`) is part of the head.
            if (isQuote(b) && followsExtern()) {
                position = std::min(stringEnd(position), limit);
                continue;
            }
            if (isQuote(b)) {
                tainted = true;
                break;
            }
            uint8_t length = identifierCharLength(text.substr(position));
            if (length > 0) {
                // A first character cut by the limit is no word character there.
                if (position + length > limit) return 0;
                size_t end = position + length;
                while (end < text.size() && (length = identifierCharLength(text.substr(end))) > 0) end += length;
                if (end > limit) return 1;
                if (words < 255) ++words;
                position = end;
                continue;
            }
            switch (b) {
                case '(': ++paren; break;
                case ')':
                    --paren;
                    if (paren < quoted_paren) quoted_paren = 0;
                    break;
                case '[': ++bracket; break;
                case ']': --bracket; break;
                case '{': ++brace; break;
                case '}': --brace; break;
                case '<':
                    if (angle > 0 || opensTypeArguments(text, position)) ++angle;
                    break;
                case '>':
                    if (angle > 0 && byteAt(text, position - 1) != '-' && --angle == 0 && atTop()) {
                        angle_closed = position;
                    }
                    break;
                case ',': case ';': case '=':
                    if (atTop()) tainted = true;
                    break;
                case ':':
                    if (atTop() && !(position + 1 < text.size() && text[position + 1] == ':') && followsList()) {
                        return_type = true;
                    }
                    break;
                case '-':
                    if (atTop() && position + 1 < text.size() && text[position + 1] == '>' && followsList()) {
                        return_type = true;
                    }
                    break;
                default: break;
            }
            ++position;
        }
        return 0;
    }
};

// A position that only moves forward over the text, to the first byte at or
// after a start that satisfies a test; the starts asked for never decrease.
template <typename Test>
struct ForwardCursor {
    std::string_view text;
    Test test;
    size_t position = 0;

    size_t from(size_t start) {
        position = std::max(position, start);
        while (position < text.size() && !test(byteAt(text, position))) ++position;
        return position;
    }
};
template <typename Test>
ForwardCursor(std::string_view, Test) -> ForwardCursor<Test>;

// For starts at paren depth 0 that never decrease, the first ')' at or after
// the start that closes a list opened before it (the text's end when none).
// A name followed by one stands inside a list that an earlier line opened.
struct UnbalancedClose {
    std::string_view text;
    size_t position = 0;  // every byte before it is counted in `depth`
    int64_t depth = 0;
    size_t found = 0;  // the last answer; it holds for every later start up to it

    size_t from(size_t start) {
        if (position > 0 && found >= start) return found;
        for (; position < start; ++position) depth += (text[position] == '(') - (text[position] == ')');
        for (; position < text.size(); ++position) {
            const char b = text[position];
            if (b == ')' && depth == 0) {
                found = position;
                depth = -1;
                ++position;
                return found;
            }
            depth += (b == '(') - (b == ')');
        }
        found = text.size();
        return found;
    }
};

// What a tail walk makes of one byte: go on, the tail holds what the walk
// looks for, or the tail ends without it.
enum class Step : uint8_t { Go, Found, End };

// The walk of hasSignatureTail over a text that starts at `start`: strings,
// and a paren depth that never goes below 0. A ';' at depth 0 ends the
// statement, and a ')' at depth 0 closes a list opened before the text: the
// name stands in a call's arguments. Either ends the walk. A ':' after a '?'
// at depth 0 is a conditional's (`f(x) ? a : b`).
struct SignatureWalk {
    uint64_t depth = 0;
    uint8_t quote = 0;  // inside a string opened by this byte
    bool conditional = false;

    bool atRest() const { return quote == 0 && depth == 0 && !conditional; }

    Step take(std::string_view text, size_t start, size_t i) {
        uint8_t b = byteAt(text, i);
        if (quote != 0) {
            if (b == quote && byteAt(text, i - 1) != '\\') quote = 0;
            return Step::Go;
        }
        if (isQuote(b)) {
            quote = b;
            return Step::Go;
        }
        if (b == '(') ++depth;
        if (b == ')') {
            if (depth == 0) return Step::End;
            --depth;
        }
        if (depth != 0) return Step::Go;
        uint8_t next = i + 1 < text.size() ? byteAt(text, i + 1) : 0;
        uint8_t previous = i > start ? byteAt(text, i - 1) : 0;
        if (b == ';') return Step::End;
        if (b == '?') conditional = true;
        if (b == '{') return Step::Found;
        if (b == '=' && next == '>') return Step::Found;
        // `) -> T` is a return arrow; `a->b` and `$a->b` reach into a member.
        if (b == '-' && next == '>') return isWordCharBefore(text.substr(start), i - start) ? Step::Go : Step::Found;
        const bool colon = b == ':' && (next == '-' || next == '=' || (next != ':' && previous != ':'));
        return colon && !conditional ? Step::Found : Step::Go;
    }
};

// The walk of hasAssignmentAhead after its first byte: strings and three
// bracket depths; the first byte counts for them but is never the '='.
struct AssignmentWalk {
    int64_t paren = 0;
    int64_t bracket = 0;
    int64_t brace = 0;
    uint8_t quote = 0;

    bool atRest() const { return quote == 0 && paren == 0 && bracket == 0 && brace == 0; }

    Step take(std::string_view text, size_t start, size_t i) {
        uint8_t b = byteAt(text, i);
        if (quote != 0) {
            if (b == quote && byteAt(text, i - 1) != '\\') quote = 0;
            return Step::Go;
        }
        switch (b) {
            case '\'': case '"': case '`': quote = b; return Step::Go;
            case '(': ++paren; return Step::Go;
            case ')': --paren; return Step::Go;
            case '[': ++bracket; return Step::Go;
            case ']': --bracket; return Step::Go;
            case '{': ++brace; return Step::Go;
            case '}': --brace; return Step::Go;
            default: break;
        }
        if (b != '=' || i == start || !atRest()) return Step::Go;
        uint8_t previous = byteAt(text, i - 1);
        if (previous == '<' || previous == '=' || previous == '>' || previous == '!') return Step::Go;
        const bool assignment = i + 1 == text.size() || (text[i + 1] != '=' && text[i + 1] != '>');
        return assignment ? Step::Found : Step::Go;
    }
};

// Whether the walk finds what it looks for in `text` from `start`; `end`
// receives where it stopped looking.
template <typename Walk>
bool walkFinds(std::string_view text, size_t start, size_t& end) {
    Walk walk;
    for (end = start; end < text.size(); ++end) {
        const Step step = walk.take(text, start, end);
        if (step == Step::Found) return true;
        if (step == Step::End) return false;
    }
    return false;
}

// Answers a tail walk for starts that never decrease. Once a walk ended
// without finding, it is followed on; where it stands at rest at a later
// start before its end, the walk from there is the same walk and finds
// nothing either. (The callers ask only at bytes the first-byte rules treat
// like any other.) So a line with many occurrences is walked about once, not
// once per occurrence.
template <typename Walk>
struct QuietTail {
    std::string_view text;
    bool known = false;  // `walk`, started at `origin`, finds nothing before `end`
    size_t origin = 0;
    size_t position = 0;
    size_t end = 0;
    Walk walk{};

    bool triggers(size_t start) {
        if (known && start < end) {
            for (; position < start; ++position) walk.take(text, origin, position);
            if (walk.atRest()) return false;
        }
        size_t stopped = start;
        if (walkFinds<Walk>(text, start, stopped)) return true;
        known = true;
        origin = start;
        position = start;
        end = stopped;
        walk = Walk{};
        return false;
    }
};

// The byte p before a name followed by '(' is ':' or '>'. It ends a scope
// qualifier when it is the second ':' of "::" with a name or a closing '>'
// before it (`A::name(`, `A<T>::name(`, not `::name(`), or type arguments
// when it is a '>' of no arrow and a '<' stands before it (`T<U> name(`).
bool headsQualifiedSignature(std::string_view s, size_t p, std::optional<size_t>& first_angle) {
    if (s[p] == ':') return p >= 2 && s[p - 1] == ':' && (isWordCharBefore(s, p - 1) || s[p - 2] == '>');
    if (p >= 1 && (s[p - 1] == '-' || s[p - 1] == '=')) return false;
    if (!first_angle) first_angle = s.find('<');
    return *first_angle < p;
}

// Whether, outside brackets and strings, a word stands after `tail` before
// the first '=', with no ':' (a type annotation) or ',' (a list of targets)
// before it. The walk stops at the first such word, '=', ':' or ',', so the
// occurrences of one line walk its bytes about once.
bool standsBeforeAssignment(std::string_view s, size_t tail) {
    int64_t depth = 0;
    uint8_t quote = 0;
    for (size_t i = tail; i < s.size(); ++i) {
        const uint8_t b = byteAt(s, i);
        if (quote != 0) {
            if (b == quote && byteAt(s, i - 1) != '\\') quote = 0;
            continue;
        }
        if (isQuote(b)) {
            quote = b;
            continue;
        }
        if (b == '(' || b == '[' || b == '{') ++depth;
        if (b == ')' || b == ']' || b == '}') --depth;
        if (depth != 0) continue;
        if (b == '=' || b == ':' || b == ',') return false;
        if (identifierCharLength(s.substr(i)) != 0) return true;
    }
    return false;
}

// `[]`, `[][]`, ... then a word: an array type before a declared name.
bool isArrayType(std::string_view text) {
    size_t i = 0;
    while (i + 1 < text.size() && text[i] == '[' && text[i + 1] == ']') {
        i += 2;
        while (i < text.size() && isBlank(byteAt(text, i))) ++i;
    }
    return i > 0 && startsWithWordChar(text.substr(i));
}

// Type arguments if any (`<int>`), one word, blanks, then the '{' that ends
// the text.
bool isWordThenBrace(std::string_view text) {
    size_t i = 0;
    if (!text.empty() && text[0] == '<') {
        int depth = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '<') ++depth;
            if (text[i] == '>' && --depth == 0) break;
        }
        if (i == text.size()) return false;
        ++i;
        while (i < text.size() && isBlank(byteAt(text, i))) ++i;
    }
    const size_t word = i;
    while (i < text.size() && isWordByte(byteAt(text, i))) ++i;
    if (i == word) return false;
    while (i < text.size() && isBlank(byteAt(text, i))) ++i;
    return i + 1 == text.size();
}

constexpr DefinitionForm formOf(OwnForm form) {
    switch (form) {
        case OwnForm::Function: return DefinitionForm::Function;
        case OwnForm::Type: return DefinitionForm::Type;
        case OwnForm::Value: return DefinitionForm::Value;
        case OwnForm::Line: break;
    }
    return DefinitionForm::Line;
}

// Whether a type's body opens after `tail`: a '{' with no ';' and no
// assignment before it (a base list's ',' and type arguments allowed, a
// string type among them: `extends Format<"float32"> {`), or the head runs
// on to the end of a statement the look-ahead cut.
bool headsTypeBody(std::string_view s, size_t tail, bool cut) {
    for (size_t i = tail; i < s.size(); ++i) {
        const char b = s[i];
        if (b == '{') return true;
        if (isQuote(static_cast<uint8_t>(b))) {
            i = s.find(b, i + 1);
            if (i == std::string_view::npos) return false;
            continue;
        }
        if (b == ';') return false;
        if (b == '=' && (i + 1 == s.size() || s[i + 1] != '>')) return false;
    }
    return cut;
}

// A one-line type body (`struct cfg { int limit; };`, Go's `type T struct {
// Limit int }`): the member statement that holds `name` at `at` and the
// type's head, so the member rates as on a line of its own in the body.
struct OneLineMember {
    std::string_view statement;
    std::string_view head;
};
std::optional<OneLineMember> oneLineMember(std::string_view s, size_t at) {
    const size_t brace = s.find('{');
    if (brace == std::string_view::npos || brace > at) return std::nullopt;
    const std::string_view head = trimBlanks(s.substr(0, brace));
    if (head.find_first_of("(=;\n") != std::string_view::npos) return std::nullopt;
    // Of a struct, union, class or interface: an enum's items rate elsewhere.
    if (!isRecordHead(head)) return std::nullopt;
    // The member runs from the '{' or ';' before the name to the ';' or '}' after it, at no inner brace.
    size_t start = brace + 1;
    for (size_t i = brace + 1; i < at; ++i) {
        if (s[i] == '{' || s[i] == '}') return std::nullopt;
        if (s[i] == ';') start = i + 1;
    }
    size_t end = at;
    while (end < s.size() && s[end] != ';' && s[end] != '}' && s[end] != '{' && s[end] != '\n') ++end;
    if (end == s.size() || s[end] == '{' || s[end] == '\n') return std::nullopt;
    return OneLineMember{s.substr(start, end + (s[end] == ';' ? 1 : 0) - start), head};
}

// A computed key and its parameters: `[Symbol.iterator](`.
bool isComputedKey(std::string_view text) {
    int depth = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '[') ++depth;
        if (text[at] != ']' || --depth != 0) continue;
        ++at;
        while (at < text.size() && isBlank(byteAt(text, at))) ++at;
        return at < text.size() && text[at] == '(';
    }
    return false;
}

// After a member's name: `?(` or `?:` and a function type (`<A>(`, `(`).
bool isOptionalMethod(std::string_view text) {
    if (text.size() < 2 || text[0] != '?') return false;
    if (text[1] == '(') return true;
    if (text[1] != ':') return false;
    size_t at = 2;
    while (at < text.size() && isBlank(byteAt(text, at))) ++at;
    return at < text.size() && (text[at] == '<' || text[at] == '(');
}

}  // namespace

bool hasSignatureTail(std::string_view text) {
    size_t end = 0;
    return walkFinds<SignatureWalk>(text, 0, end);
}

bool hasAssignmentAhead(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == '=' && (text.size() == 1 || (text[1] != '=' && text[1] != '>'))) return true;
    size_t end = 0;
    return walkFinds<AssignmentWalk>(text, 0, end);
}

bool isGenericSignature(std::string_view text) {
    if (text.empty() || text[0] != '[') return false;
    uint64_t depth = 0;
    size_t close = 0;
    for (; close < text.size(); ++close) {
        if (text[close] == '[') ++depth;
        if (text[close] == ']' && --depth == 0) break;
    }
    if (close == text.size()) return false;
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && isBlank(byteAt(rest, 0))) rest.remove_prefix(1);
    if (hasSignatureTail(rest)) return true;
    if (rest.empty() || rest[0] != '(') return false;
    uint64_t parens = 0;
    for (char c : rest) {
        if (c == '(') ++parens;
        if (c == ')' && parens > 0) --parens;
    }
    return parens > 0;
}

bool isSingleWordTail(std::string_view text) {
    while (!text.empty() && isTailTrim(byteAt(text, 0))) text.remove_prefix(1);
    while (!text.empty() && isTailTrim(byteAt(text, text.size() - 1))) text.remove_suffix(1);
    if (text.empty()) return false;
    while (uint8_t length = identifierCharLength(text)) text.remove_prefix(length);
    return text.empty();
}

DefinitionRating rateDefinition(std::string_view statement, std::string_view name, const RatingContext& context) {
    return rateDefinitionShape(statement, name, context).rating;
}

DefinitionShape rateDefinitionShape(std::string_view statement, std::string_view name,
                                    const RatingContext& context) {
    if (name.empty()) return {};
    size_t first = 0;
    while (first < statement.size() && isBlank(byteAt(statement, first))) ++first;
    const std::string_view s = statement.substr(first);
    const LanguageProfile& language = *context.language;
    const bool cut = statement.size() >= kDefinitionLookAhead;  // the statement's look-ahead ended it
    if (language.preprocessor && s.starts_with('#')) {
        const std::optional<MacroForm> macro = definedMacro(s, name);
        if (!macro) return {};
        return {3, false, *macro == MacroForm::Function ? DefinitionForm::Function : DefinitionForm::Value};
    }
    for (std::string_view opener : {"//", "*", "/*", "<!--"}) {
        if (s.starts_with(opener) && !(context.code_only && opener == "*")) return {};
    }
    // '#' opens a comment but where `#name` is a private member.
    if (s.starts_with('#') && !language.private_names) return {};
    // A lifetime's quote opens no string: `impl<'a> Meter<'a> {` rates as `impl<T> Meter<T> {`.
    if (language.lifetimes && s.find('\'') != std::string_view::npos) {
        const std::string plain = blankLifetimes(s);
        if (plain != s) return rateDefinitionShape(plain, name, context);
    }
    if (language.own_statement) {
        // Where declarations are block-scoped, one inside any block (a method
        // the units missed, an `if`) binds there alone, as in a body; an
        // enum's block holds none (and stands for a place not known).
        const bool scoped = context.in_body || (language.block_scoped_declarations && !context.block_head.empty() &&
                                                !isEnumHead(context.block_head));
        if (std::optional<DefinitionShape> own = language.own_statement(s, name, scoped)) return *own;
    }
    if (context.in_macro || opensWithTypeList(s)) return {};
    // A clause of bounds names types in use: `where Zip<T>: From<U>,`.
    const std::optional<size_t> bounds = findWholeWordAt(s, language.bound_clause_word);
    if (bounds && *bounds == 0) return {};
    // A name in the head (`struct limit { int n; }`) rates with the whole statement.
    if (const size_t brace = s.find('{'); brace != s.npos && s.substr(0, brace).find(name) == s.npos) {
        for (size_t at = s.find(name, brace); at != s.npos && at < s.find('\n'); at = s.find(name, at + 1)) {
            const std::optional<OneLineMember> member = oneLineMember(s, at);
            if (!member) continue;
            RatingContext inside = context;
            inside.block_head = member->head;
            inside.in_body = false;
            if (DefinitionShape shape = rateDefinitionShape(member->statement, name, inside); shape.rating != 0) {
                // A member that is no method is a field: a value, whatever the head's words say.
                if (shape.form == DefinitionForm::Line && !shape.signature) shape.form = DefinitionForm::Value;
                return shape;
            }
        }
    }
    // A parameter or an argument on a line of its own; a Lisp form opens its own list.
    if (context.in_list && !s.starts_with('(')) return {};
    // `export { A as B } from './a'`, its list over lines too: B is lent on here.
    if (language.aliased_exports) {
        if (const std::optional<DefinitionForm> lent = lentOnAs(s, name, isExportListHead(context.block_head))) {
            return {3, false, *lent};
        }
    }
    if (context.continues_value || isModuleListHead(context.block_head)) return {};
    const TypedefPlace typedef_place{context.block_head, context.continues_typedef};
    const bool typedef_statement = language.typedefs && isTypedefStatement(s, typedef_place);
    const bool may_enumerate = isEnumHead(context.block_head) || s.find("enum") != std::string_view::npos;
    // Where an assignment defines, in a function too, only statement words
    // take a definition away.
    const bool in_body = context.in_body && !language.assignment_defines;
    const bool name_starts_word = startsWithWordChar(name);
    const bool name_ends_word = isWordCharBefore(name, name.size());

    // Facts about the text after a position, found by cursors that only move forward.
    ForwardCursor non_blank{s, [](uint8_t b) { return !isBlank(b); }};
    ForwardCursor open_brace{s, [](uint8_t b) { return b == '{'; }};
    ForwardCursor brace_stopper{s, [](uint8_t b) {
        return b == '=' || b == ',' || b == ';' || b == '"' || b == '\'' || b == '`';
    }};
    ForwardCursor equals{s, [](uint8_t b) { return b == '='; }};
    QuietTail<SignatureWalk> signature_tail{s};
    QuietTail<AssignmentWalk> assignment_ahead{s};
    UnbalancedClose unbalanced_close{s};
    ForwardCursor list_or_brace{s, [](uint8_t b) { return b == '(' || b == '{'; }};
    // Whether a later name's parameter list opens before any brace.
    auto namesLaterSignature = [&](size_t from) {
        const size_t open = list_or_brace.from(from);
        if (open == s.size() || s[open] == '{') return false;
        size_t end = open;
        while (end > from && isBlank(byteAt(s, end - 1))) --end;
        return end > from && (isWordCharBefore(s, end) || endsWithOperatorName(s.substr(from, end - from)));
    };
    std::optional<size_t> first_angle;  // of the whole statement, found when first needed
    size_t end_kept = s.size();  // the tail trimmed of blanks, CRs and ';' ends here
    while (end_kept > 0 && isTailTrim(byteAt(s, end_kept - 1))) --end_kept;
    size_t end_spaced = s.size();  // ... and of blanks and CRs only
    while (end_spaced > 0 && isLineSpace(byteAt(s, end_spaced - 1))) --end_spaced;
    const bool ends_with_semicolon = end_spaced > 0 && s[end_spaced - 1] == ';';

    PrefixScan prefix{s};
    bool value_form = false;  // the occurrence is a declarator of a field or variable
    size_t blank_scan = 0;
    std::optional<size_t> last_non_blank;
    DefinitionShape best;
    // The statement's later lines continue its head; a name there is the
    // site of its own line (`(function (fs$rename) {` above `function rename (`).
    const size_t first_line_end = s.find('\n');
    for (size_t at = s.find(name); at != s.npos && at < first_line_end; at = s.find(name, at + 1)) {
        if (bounds && at > *bounds) break;
        if (name_starts_word && isWordCharBefore(s, at)) continue;
        const size_t after = at + name.size();
        if (name_ends_word && startsWithWordChar(s.substr(after))) continue;
        const NameAt occurrence{s, at, name.size(), &language};
        if (joinsLongerName(occurrence)) continue;
        // Typedef names and enumerators may follow a ',' that ends the generic forms.
        if (typedef_statement && isTypedefName(s, at, name.size(), typedef_place)) {
            return {3, false, DefinitionForm::Type};
        }
        if (may_enumerate && isEnumerator(s, at, name.size(), context.block_head)) {
            return {3, false, DefinitionForm::Value};
        }
        if (namesGroupedItemsType(occurrence, context.group)) continue;
        if (const std::optional<OwnForm> own = ownDefinitionForm(occurrence, context.group)) {
            if (keepsDefinition({s, at, name.size(), 1, false, &language}, false) || *own == OwnForm::Function) {
                return {3, *own == OwnForm::Function, formOf(*own)};
            }
        }

        uint8_t cut_word = prefix.advance(at);
        if (prefix.tainted) break;  // every later prefix holds the same taint
        // In a string, or in an argument list that holds one (`("t" x name`): no definition.
        if (std::exchange(prefix.in_string, false) || prefix.quoted_paren != 0) continue;
        // A name in a return type is a type in use: `f(): A & CompleteNotification {`.
        if (language.return_annotations && prefix.return_type) continue;
        for (; blank_scan < at; ++blank_scan) {
            if (!isBlank(byteAt(s, blank_scan))) last_non_blank = blank_scan;
        }
        size_t tail = non_blank.from(after);
        // An optional method, `name?(x): T` or `name?: <A>(a: A) => A`, reads
        // as one that is not; an optional value (`skip?: boolean`) is a bag's
        // field that no bare name reaches.
        if (language.optional_methods && isOptionalMethod(s.substr(tail))) ++tail;
        if (tail == s.size() || s[tail] == '.') continue;
        const uint8_t c = byteAt(s, tail);
        const std::string_view rest = s.substr(tail);
        const uint8_t words = static_cast<uint8_t>(std::min(255, prefix.words + cut_word));
        const uint8_t p = last_non_blank ? byteAt(s, *last_non_blank) : 0;

        DefinitionRating rating = 0;
        bool typed_signature = false;  // type parameters follow the name, then its parameter list
        const bool parenthesised = words == 1 && prefix.bracket == 0 && prefix.brace == 0 && prefix.angle == 0 &&
                                   (prefix.paren == 1 || prefix.paren == 2) && at > 0 && s[0] == '(';
        // TypeScript's type parameters, which may hold parentheses, arrows and
        // `=`, after a name that only declaring words precede (a name in an
        // annotation or a type argument is a type in use).
        const std::optional<DefinitionShape> typed_head =
            language.type_parameter_heads && c == '<' && prefix.atTop() && onlyDeclaringWords(s.substr(0, at))
                ? rateTypeParameterHead(rest, words, wordBefore(s, at))
                : std::nullopt;
        // The end of the type parameters that follow a name (`f<F: Fn()>(`), or the name's end.
        size_t parameters_end = tail;
        if (c == '<' && language.generic_names) {
            if (const std::optional<size_t> end = typeParametersEnd(rest)) parameters_end = non_blank.from(tail + *end);
            typed_signature = parameters_end != tail && parameters_end < s.size() && s[parameters_end] == '(';
        }
        // A head whose type parameters or parameters run past the look-ahead
        // (`export function formOptions<` above thirty lines of bounds; the
        // statement is then its first line, or cut inside the head) declares
        // its name all the same.
        const bool cut_head = !typed_head && language.type_parameter_heads && c == '<' && prefix.atTop() &&
                              language.type_parameters.declaring_words.contains(wordBefore(s, at)) &&
                              onlyDeclaringWords(s.substr(0, at)) && (cut || !typeParametersEnd(rest));
        if (typed_head) {
            rating = typed_head->rating;
            typed_signature = typed_head->signature;
        } else if (cut_head) {
            rating = 3;
            typed_signature = wordBefore(s, at) == "function";
        } else if (language.function_pointer_returns && c == '(' && prefix.paren == 1 && prefix.bracket == 0 &&
                   prefix.brace == 0 && prefix.angle == 0 && p == '*') {
            // `int (*name(params))(params) {` returns a function pointer; with ';' it is declared.
            rating = returnsFunctionPointer(occurrence) ? 3 : 0;
        } else if (parenthesised && p != '.' && c != ',') {  // not a tuple's item: `(codecs.BOM_UTF8, "utf-8")`
            bool strong = (prefix.paren == 2 && p == '(') || c == '(' || c == '[' || c == '{';
            // `(struct foo *)x` casts to a type that is defined elsewhere.
            rating = isTagWord(wordBefore(s, at)) ? 0 : strong ? 2 : 1;
        } else if (prefix.atTop()) {
            // `A::name(` and `T<U> name(` head a signature as `T name(` does.
            const bool qualified_head = c == '(' && (p == ':' || p == '>') &&
                                        headsQualifiedSignature(s, *last_non_blank, first_angle);
            // A '>' that closes type arguments ends a type as a word does: `std::atomic<int> n = 0;`.
            const bool typed = p == '>' && *last_non_blank == prefix.angle_closed;
            // After '~' the name is a destructor's (`virtual ~Env() {}`, `Env::~Env()`), no definition of its class.
            if (!qualified_head && !typed && (p == '.' || p == '<' || p == '>' || p == '@' || p == '~')) {
                rating = 0;
            } else if (!qualified_head && p == ':') {
                bool word_definition = *last_non_blank == 0 && ends_with_semicolon && end_spaced > tail;
                rating = word_definition ? 3 : 0;
            } else if ((p == ')' && c == '{') || isResultType(occurrence)) {
                rating = 0;  // a result type: `func (r *T) Config() *Config {`
            } else if (c == '{' && words == 0 && (language.composite_literals || opensLiteral(context.block_head))) {
                // A composite literal among a literal's items: `T{1, 2},`; a
                // line opening with one (Go's) is never a definition.
                rating = 0;
            } else if (isGoDeclaredType(occurrence, words) ||
                       (language.pointer_type_words && followsPointerWord(s, at))) {
                rating = 0;
            } else if (c == '=') {
                rating = words >= 1 ? 3 : 1;
            } else if (c == '{') {
                rating = 3;
            } else if (c == ':' && rest.size() > 1 && rest[1] == ':') {
                rating = 0;  // a scope that qualifies a later name: `std::atomic<int> n{0};`
            } else {
                const std::string_view before = wordBefore(s, at);
                // The name stands before another name's parameter list: it is
                // that function's return type or qualifier (`struct sk_buff
                // *alloc_skb(void) {`, `Foo Bar::baz(x) {`), unless it is a
                // type of its own (`class Foo : Bar(x) {`).
                const bool return_type =
                    c != '(' && !isOwnTypeWord(before) && namesLaterSignature(parameters_end);
                if (c == '[' && language.type_parameters.opener == '<' && isComputedKey(rest)) {
                    // Where type parameters open with '<', `get [Symbol.species]() {`
                    // is an accessor's word before a computed key, no generic `name[T](`.
                    rating = 0;
                } else if ((isOwnTypeWord(before) || before == "record") && headsTypeBody(s, tail, cut)) {
                    rating = 3;  // `interface A extends B, C<D> {`: a base list before the body
                } else if (size_t brace = open_brace.from(tail); !return_type && brace < s.size() &&
                                                          brace_stopper.from(tail) > brace &&
                                                          unbalanced_close.from(tail) > brace) {
                    // C++'s `Foo bar{1};` initialises `bar`, of type Foo.
                    rating = language.type_before_name && !isTypeWord(before) && !isTagWord(before) &&
                                     isWordThenBrace(s.substr(tail, brace + 1 - tail))
                                 ? 0
                                 : 3;
                } else if (c == '(' && (isAttributeMacro(occurrence) || isMatchArm(occurrence))) {
                    rating = 0;  // `__printf(1, 2) void logit(`, `Some(x) =>`
                } else if (c == '<' && language.array_types && parameters_end < s.size() && s[parameters_end] == '[' &&
                           isArrayType(s.substr(parameters_end))) {
                    rating = 0;  // `Attribute<?>[] EMPTY = {};`: an array of the generic type
                } else if (c == '<' && language.type_before_name && parameters_end != tail &&
                           parameters_end < s.size() && startsWithWordChar(s.substr(parameters_end))) {
                    rating = 0;  // `IOConsumer<?> NOOP = t -> {`: a generic type before the name it declares
                } else if (c == '(' || c == '<') {
                    rating = !return_type && signature_tail.triggers(parameters_end) ? 3 : 0;
                    // Java's methods without a body: native, abstract, an interface's.
                    if (rating == 0 && !return_type && words >= 1 && !in_body && isBodilessMethod(occurrence)) rating = 2;
                } else if (c == ':') {
                    size_t kept = tail + 1;
                    while (kept < end_kept && isTailTrim(byteAt(s, kept))) ++kept;
                    rating = kept >= end_kept ? 3 : equals.from(kept) < end_kept ? 2 : 1;
                    // A C bit-field is a field: `unsigned int have_uweek : 1;`.
                    if (language.bit_fields && words >= 1 && !context.in_body &&
                        declaratorEnd(occurrence) == ';') {
                        rating = 2;
                        value_form = true;
                    }
                } else if (isTagWord(before)) {
                    rating = 0;  // `struct list_head list;` declares `list`
                } else if (c == '[' && language.array_types && isArrayType(rest)) {
                    rating = 0;  // `String[] names`, `Element[] get(x) {`: an array of the type
                } else if (c == '[' && words >= 1 && isGenericSignature(rest)) {
                    rating = 3;
                } else if ((before == "var" || !standsBeforeAssignment(s, tail)) && assignment_ahead.triggers(tail)) {
                    // `Foo bar = x;` assigns `bar`; Go's `var foo int = 1` types `foo`.
                    rating = 3;
                } else {
                    // A single word up to the trimmed end.
                    size_t word = tail;
                    while (word < end_kept && isTailTrim(byteAt(s, word))) ++word;
                    const size_t word_start = word;
                    while (word < end_kept) {
                        uint8_t length = identifierCharLength(s.substr(word, end_kept - word));
                        if (length == 0) break;
                        word += length;
                    }
                    // Where the type comes first (`u32 d_magic;`), the name is that type in use.
                    rating = word_start < end_kept && word == end_kept && !language.type_before_name ? 1 : 0;
                    // ... and the name after the type a field or a global: `u32 d_magic;`,
                    // `int x[N] __aligned(8) = {`, its type perhaps on the line above.
                    const bool declarator = words >= 1 || (language.typed_declarators && !context.in_body);
                    const uint8_t end = rating == 0 && declarator ? declaratorEnd(occurrence) : 0;
                    if (end == ';' && words >= 1 && !context.in_body) rating = 2;
                    if (end == '=' && language.typed_declarators) rating = 3;
                    if (rating != 0 && end != 0) value_form = true;
                }
            }
        }
        if (rating != 0 && (isInheritedName(s, at) || isImplementedTrait(s, at, name.size()) ||
                            isKeyOrPredicate(occurrence, context.block_head))) {
            rating = 0;
        }
        if (rating != 0 && !keepsDefinition({s, at, name.size(), words, parenthesised, &language}, in_body)) {
            rating = 0;
        }
        // An interface's method spec, which reads as a call: `Close()`, `Len() int`.
        if (rating == 0 && words == 0 && isMethodSpec(occurrence, context.block_head)) rating = 2;
        if (rating > best.rating) best.rating = rating;
        if (rating == 2 && c == '(' && (isBodilessMethod(occurrence) || isMethodSpec(occurrence, context.block_head))) {
            best.signature = true;
        }
        if (rating != 0 && value_form) best.form = DefinitionForm::Value;
        // A function assigned to a name or a key: `const f = (x) =>`, `f: function (`.
        if (rating != 0 && language.function_values && (c == '=' || c == ':') &&
            isFunctionValue(rest.substr(1))) {
            best.form = DefinitionForm::Function;
        }
        if (best.rating == 3) {
            // The name followed by a parameter list with a signature tail, not
            // by a type's own (`class Foo(Base):`).
            best.signature = (c == '(' || typed_signature) && !isTypeWord(wordBefore(s, at));
            if (language.typedefs && isAliasDeclaration(s, at, name.size())) {
                best.form = DefinitionForm::Type;
            }
            break;
        }
    }
    return best;
}

}  // namespace prask
