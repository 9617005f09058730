#include "impact/neighbours/call_sites.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"
#include "common/utf8.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/lexer.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"
#include "pattern/unicode/unicode_property.h"

namespace prask {
namespace {

// Where the template arguments that end at `end` (a '>') open, or npos.
size_t templateArgumentsStart(std::string_view text, size_t end) {
    size_t depth = 0;
    for (size_t i = end; i-- > 0;) {
        if (text[i] == '>') ++depth;
        if (text[i] == '<' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The prefix without a trailing qualifier: `a::b::`, `self.`, `Foo::~`,
// `Table<K, V>::`.
std::string_view withoutQualifier(std::string_view prefix) {
    for (;;) {
        size_t end = prefix.size();
        if (end > 0 && prefix[end - 1] == '~') --end;
        size_t word_end;
        if (end >= 2 && prefix.substr(end - 2, 2) == "::") {
            word_end = end - 2;
            if (word_end > 0 && prefix[word_end - 1] == '>') {
                word_end = templateArgumentsStart(prefix, word_end);
                if (word_end == std::string_view::npos) return prefix;
            }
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
// (`*&<>,:?`, and `.` of a qualified type where `dotted`) stands outside
// brackets, or a bracket does not close.
template <typename Visit>
bool forEachOuterWord(std::string_view prefix, bool dotted, Visit visit) {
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
        } else if (depth == 0 && !isBlank(b) && !(dotted && b == '.') &&
                   std::string_view("*&<>,:?").find(static_cast<char>(b)) == std::string_view::npos) {
            return false;
        }
        ++i;
    }
    return depth == 0;
}

// The prefix without the annotations that open it (`@Override`,
// `@SuppressWarnings("x")`, `@pytest.mark.slow`).
std::string_view withoutAnnotations(std::string_view prefix) {
    while (prefix.starts_with('@')) {
        size_t i = 1;
        while (i < prefix.size() && (isWordByte(byteAt(prefix, i)) || prefix[i] == '.')) ++i;
        if (i < prefix.size() && prefix[i] == '(') {
            size_t depth = 0;
            for (; i < prefix.size(); ++i) {
                if (prefix[i] == '(') ++depth;
                if (prefix[i] == ')' && --depth == 0) break;
            }
            if (i == prefix.size()) return prefix;
            ++i;
        }
        prefix = trimBlanks(prefix.substr(i));
    }
    return prefix;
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

// Past the white space from `at` as the call pattern's "\s*" reads it:
// ASCII white space and Unicode's (U+0085, U+00A0, U+2003, ...).
size_t afterWhiteSpace(std::string_view text, size_t at) {
    static const std::span<const CodePointRange> kWhiteSpace = unicodePerlClass('s');
    while (at < text.size()) {
        const std::optional<DecodedChar> decoded = decodeCharAt(text, at);
        if (!decoded) break;
        const auto range = std::ranges::lower_bound(kWhiteSpace, decoded->code_point, {}, &CodePointRange::hi);
        if (range == kWhiteSpace.end() || range->lo > decoded->code_point) break;
        at += decoded->length;
    }
    return at;
}

// The text after the words, blanks, ',' and '.' that start it: the
// qualifiers of a signature (`const override`, `throws IOException, E`).
std::string_view afterQualifierWords(std::string_view tail) {
    size_t i = 0;
    while (i < tail.size() &&
           (isWordByte(byteAt(tail, i)) || isBlank(byteAt(tail, i)) || tail[i] == ',' || tail[i] == '.')) {
        ++i;
    }
    return tail.substr(i);
}

// Past white space and C's comments from `at` (`) /* why */ {`), within 400 bytes.
size_t afterCommentsAndSpace(std::string_view text, size_t at) {
    const size_t limit = std::min(text.size(), at + 400);
    while (at < limit) {
        if (isWhitespace(byteAt(text, at))) {
            ++at;
        } else if (text.substr(at, 2) == "/*") {
            const size_t close = text.find("*/", at + 2);
            if (close == std::string_view::npos) return text.size();
            at = close + 2;
        } else if (text.substr(at, 2) == "//") {
            at = std::min(text.find('\n', at), text.size());
        } else {
            break;
        }
    }
    return at;
}

// The last word of the prefix, blanks and a generator's '*' after it passed
// over (`function* `); empty when another byte ends it.
std::string_view lastWordOf(std::string_view prefix) {
    size_t end = prefix.size();
    while (end > 0 && (isBlank(byteAt(prefix, end - 1)) || prefix[end - 1] == '*')) --end;
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(prefix, start - 1))) --start;
    return prefix.substr(start, end - start);
}

// Whether a word names a function in the language's headers (`function`, `def`, `fn`, `func`).
bool isFunctionWord(std::string_view word, const LanguageProfile& language) {
    const FunctionWords& words = language.function_words;
    return (words.fn && word == "fn") || (words.func && word == "func") || (words.function && word == "function") ||
           (words.def && word == "def");
}

// Whether a word stands whole in the text.
bool holdsWord(std::string_view text, std::string_view word) {
    return !word.empty() && findWholeWordAt(text, word).has_value();
}

// `#define` before the name: the file's own macro.
bool isMacroDefinition(std::string_view prefix) {
    prefix = trimBlanks(prefix);
    return prefix.starts_with('#') && trimBlanks(prefix.substr(1)) == "define";
}

// The line above `line_start` when it may be a return type alone (`void`,
// `static const char *`): it ends in a word or a type's mark; else empty.
std::string_view typeLineAbove(std::string_view body, size_t line_start) {
    if (line_start < 2) return {};
    const size_t above = body.rfind('\n', line_start - 2);
    const size_t start = above == std::string_view::npos ? 0 : above + 1;
    std::string_view line = body.substr(start, line_start - 1 - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimBlanks(line);
    if (line.empty()) return {};
    const uint8_t last = byteAt(line, line.size() - 1);
    return isWordByte(last) || last == '*' || last == '&' || last == '>' ? line : std::string_view{};
}

// With no type or keyword before it, whether the name (qualified or not)
// followed by its parameters defines a unit, as the language writes such a
// head: in C and C++ with a body, at the line's start or qualified
// (`Class::name(args)` with '{' below; an indented `name(x) {` is a macro
// used as a block); in shell with a body (`name ()` and '{' on the same line
// or the next); elsewhere a method `name(x) {`.
bool definesWithoutType(std::string_view prefix, std::string_view tail, bool has_body,
                        const LanguageProfile& language) {
    const bool qualified = !trimBlanks(prefix).empty();
    switch (language.untyped_head) {
        case UntypedHead::BodyAtLineStart: return has_body && (prefix.empty() || qualified);
        case UntypedHead::Body: return has_body;
        case UntypedHead::BraceOnLine: break;
    }
    return tail.starts_with('{');
}

// Past the type arguments that start at `at` (`<TRouter>`, `<{ a: A }>`,
// `<(x: T) => U>`) and the blanks after them: where the call's '(' would
// stand. `at` itself where none start there or they do not close on their line.
size_t afterTypeArguments(std::string_view body, size_t at) {
    if (at >= body.size() || body[at] != '<') return at;
    constexpr size_t kMostBytes = 256;
    int depth = 0;
    for (size_t i = at; i < body.size() && i < at + kMostBytes; ++i) {
        const char c = body[i];
        if (c == ';' || c == '\n') return at;
        if (c == '<') ++depth;
        if (c == '>' && body[i - 1] != '=' && --depth == 0) return afterWhiteSpace(body, i + 1);
    }
    return at;
}

}  // namespace

bool declaresBeforeName(std::string_view prefix, const LanguageProfile& language) {
    const std::string_view own = withoutAnnotations(trimBlanks(withoutQualifier(trimBlanks(prefix))));
    if (own.empty()) return false;
    bool all_keywords = true;
    bool any_word = false;
    const bool words_only = forEachOuterWord(own, language.type_before_name, [&](std::string_view word) {
        any_word = true;
        if (!isDeclarationKeyword(word)) all_keywords = false;
        return true;
    });
    if (!words_only || !any_word) return false;
    if (all_keywords) return true;
    if (!language.type_before_name) return false;
    if (own.find_first_of("?.") == std::string_view::npos) return mayPrecedeDefinition(own);
    // Java's wildcards (`Class<?>`, `<? extends T>`) and qualified types
    // (`Node.Builder<T>`) read as any type would.
    std::string types(own);
    std::ranges::replace(types, '?', 'T');
    std::ranges::replace(types, '.', ':');
    return mayPrecedeDefinition(types);
}

NameCalls callsOf(std::string_view body, std::string_view name, const LanguageProfile& language) {
    NameCalls found;
    SpanCursor spans(body, language.lexer_rule);
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
        if (isWordCharBefore(body, at)) continue;
        const size_t end = at + name.size();
        if (end < body.size() && isWordByte(byteAt(body, end))) continue;
        if (language.continues_name && language.continues_name(body, end)) continue;
        size_t open = afterWhiteSpace(body, end);
        if (language.type_parameter_heads) open = afterTypeArguments(body, open);
        const bool bracket = open < body.size() && body[open] == '(';
        if (!bracket && language.call_form == CallForm::Brackets) continue;
        // A name in a comment or a string is neither call nor definition.
        if (spans.classAt(at) != SpanClass::Code) continue;
        const size_t line_start = body.rfind('\n', at) == std::string_view::npos ? 0 : body.rfind('\n', at) + 1;
        const std::string_view prefix = body.substr(line_start, at - line_start);
        if (isMacroDefinition(prefix)) {
            found.defines = true;
            continue;
        }
        // The language's function word right before the name (`function
        // dispatch (`, `def done?`, `def self.build`) defines it, whatever
        // precedes the word.
        const bool function_word = isFunctionWord(lastWordOf(withoutQualifier(prefix)), language);
        if (!bracket) {
            if (function_word) {
                found.defines = true;
            } else if (language.calls_without_brackets && language.calls_without_brackets(body, at, end)) {
                found.calls.push_back(qualifierBefore(body, at, language));
            }
            continue;
        }
        const size_t rest = afterParameters(body, open);
        // The rest of the line where the parameters close.
        const size_t line_end = rest == std::string_view::npos ? body.size() : std::min(body.find('\n', rest), body.size());
        const std::string_view tail =
            rest == std::string_view::npos ? std::string_view() : trimBlanks(body.substr(rest, line_end - rest));
        // Where the type comes first, qualifiers may stand before the body (`const`, `throws E`).
        const std::string_view before_body = language.type_before_name ? afterQualifierWords(tail) : tail;
        // The body's '{' on the next line, where the type comes first after
        // qualifiers there too (Java's `throws E` under the parameters).
        const size_t next_code = afterCommentsAndSpace(body, line_end);
        const std::string_view next_line =
            next_code < body.size() ? body.substr(next_code, std::min(body.find('\n', next_code), body.size()) - next_code)
                                    : std::string_view();
        const std::string_view next_body = language.type_before_name ? afterQualifierWords(next_line) : next_line;
        const bool brace_next = rest != std::string_view::npos && before_body.empty() && next_body.starts_with('{');
        // A body follows the parameters: '{' there or on the next line, or Python's ':'.
        const bool has_body =
            before_body.starts_with('{') || brace_next || (tail.starts_with(':') && !tail.starts_with("::"));
        // Where the type comes first, a name first on its line may have its
        // return type on the line above (GNU style, a class's members).
        const bool first_on_line = trimBlanks(prefix).empty();
        const std::string_view declarer =
            first_on_line && language.type_before_name ? typeLineAbove(body, line_start) : prefix;
        bool defines = false;
        const bool unqualified_first = trimBlanks(withoutQualifier(trimBlanks(prefix))).empty();
        if (function_word || declaresBeforeName(declarer, language)) {
            // A prototype or declaration is no call; a definition with its
            // body means the file's calls are of its own unit, and so does a
            // declaration that keeps the unit its file's (`static int f(void);`).
            // Where heads have no prototypes (Ruby's `def`), the body follows
            // on the next lines; a result list may stand before the body
            // (Go's `(string, error) {`, Python's `-> int:`).
            defines = has_body || language.heads_without_prototypes || tail.ends_with('{') ||
                      (function_word && tail.ends_with(':')) || holdsWord(declarer, language.file_local_word);
            if (!defines) continue;
        } else if (rest != std::string_view::npos && unqualified_first && language.typed_method_declarations &&
                   tail.starts_with(':')) {
            // TypeScript's typed method (`name(a): T`): declared without a body.
            defines = tail.find('{') != std::string_view::npos;
            if (!defines) continue;
        } else if (rest != std::string_view::npos && unqualified_first) {
            defines = definesWithoutType(prefix, tail, has_body, language);
        }
        if (defines) {
            found.defines = true;
            ++found.definitions;
            // A method's receiver list before the name (`func (r *T) name(`),
            // or, where methods are never called bare, a head without the
            // function word (a class's `name(x) {`, `static name(`): a bare
            // call is another's (an import's of the same name).
            if ((language.receiver_methods && trimBlanks(prefix).ends_with(')')) ||
                (!language.methods_bare && !function_word)) {
                found.defines_method = true;
            } else {
                found.defines_free = true;
            }
            continue;
        }
        // `name (` in a language that calls by words alone (shell) is no call.
        if (language.call_form == CallForm::Command) continue;
        found.calls.push_back(qualifierBefore(body, at, language));
    }
    return found;
}

bool reachesOtherFiles(const NameQualifier& call, bool defines, const FileImports* imports) {
    // A receiver's field holds another object, whose class may be another file's.
    if (!defines || call.parent || call.receiver_field || !call.type.empty()) return true;
    if (call.kind != QualifierKind::Word) return false;
    return call.scope || call.namesType() || (imports != nullptr && imports->binds(call.word));
}

bool holdsCall(std::string_view body, std::string_view name, const LanguageProfile& language) {
    const NameCalls found = callsOf(body, name, language);
    return std::ranges::any_of(
        found.calls, [&](const NameQualifier& call) { return reachesOtherFiles(call, found.defines, nullptr); });
}

}  // namespace prask
