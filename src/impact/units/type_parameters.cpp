#include "impact/units/type_parameters.h"

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

constexpr size_t kNone = std::string_view::npos;
// How far before a parameter its list may open, and how long the list may run.
constexpr size_t kMostListBytes = 2048;

// Words at a line's end, or first on the next line, after which a type or a
// head goes on (`extends`, a bound's `where`).
constexpr std::string_view kContinuingWords[] = {"as", "is", "where", "extends", "satisfies", "implements"};

class CodeText {
public:
    CodeText(std::string_view body, std::span<const SpanClass> classes) : body_(body), classes_(classes) {}

    size_t size() const { return body_.size(); }
    char at(size_t i) const { return body_[i]; }
    bool code(size_t i) const { return classes_.empty() || classes_[i] == SpanClass::Code; }

    // The last code byte before `at` that is no white space.
    size_t previous(size_t at) const {
        while (at > 0) {
            --at;
            if (code(at) && !isWhitespace(byteAt(body_, at))) return at;
        }
        return kNone;
    }
    // The first code byte from `at` on that is no white space.
    size_t next(size_t at) const {
        for (; at < body_.size(); ++at) {
            if (code(at) && !isWhitespace(byteAt(body_, at))) return at;
        }
        return kNone;
    }
    // The word that ends at `end` (exclusive).
    std::string_view wordBefore(size_t end) const {
        size_t start = end;
        while (start > 0 && isWordByte(byteAt(body_, start - 1))) --start;
        return body_.substr(start, end - start);
    }
    std::string_view wordAt(size_t start) const { return body_.substr(start, wordBytesEnd(body_, start) - start); }
    // Whether the '>' at `i` is an arrow's (`=>`, `->`), no closing bracket.
    bool arrowHead(size_t i) const { return i > 0 && (body_[i - 1] == '=' || body_[i - 1] == '-'); }
    // Whether the '=' at `i` assigns: no `==`, `=>`, `<=`, `>=` or `!=`.
    bool assigns(size_t i) const {
        if (i + 1 < body_.size() && (body_[i + 1] == '=' || body_[i + 1] == '>')) return false;
        return i == 0 || std::string_view("=<>!").find(body_[i - 1]) == std::string_view::npos;
    }

private:
    std::string_view body_;
    std::span<const SpanClass> classes_;
};

bool isOpening(char c, char opener) { return c == '(' || c == '[' || c == '{' || (c == '<' && opener == '<'); }
bool isClosing(const CodeText& text, size_t i, char opener) {
    const char c = text.at(i);
    return c == ')' || c == ']' || c == '}' || (c == '>' && opener == '<' && !text.arrowHead(i));
}
char closerOf(char opener) { return opener == '<' ? '>' : ']'; }

// The bracket of the list that the ',' at `comma` parts, when it is an
// `opener` and nothing closes before it.
size_t listOpener(const CodeText& text, size_t comma, char opener) {
    const size_t limit = comma > kMostListBytes ? comma - kMostListBytes : 0;
    int depth = 0;
    for (size_t i = comma; i-- > limit;) {
        if (!text.code(i)) continue;
        const char c = text.at(i);
        if (isClosing(text, i, opener)) {
            ++depth;
        } else if (isOpening(c, opener)) {
            if (depth == 0) return c == opener ? i : kNone;
            --depth;
        } else if (c == ';' && depth == 0) {
            return kNone;
        }
    }
    return kNone;
}

// The bracket that closes the list opened at `open`.
size_t listCloser(const CodeText& text, size_t open, char opener) {
    int depth = 0;
    for (size_t i = open; i < text.size() && i - open < kMostListBytes; ++i) {
        if (!text.code(i)) continue;
        if (isOpening(text.at(i), opener)) {
            ++depth;
        } else if (isClosing(text, i, opener)) {
            if (--depth == 0) return text.at(i) == closerOf(opener) ? i : kNone;
        } else if (text.at(i) == ';') {
            return kNone;
        }
    }
    return kNone;
}

// What follows a name in a list: nothing of a parameter's, the rest of a
// parameter's (`,`, the list's end, a default), or what declares it wherever
// its list opens (`extends`, TypeScript's `=`, Rust's `:`).
enum class ItemFollow : uint8_t { Other, Parameter, Declaring };

ItemFollow followOf(const CodeText& text, size_t end, const TypeParameterForm& form) {
    const size_t n = text.next(end);
    if (n == kNone) return ItemFollow::Other;
    const char c = text.at(n);
    if (c == ',' || c == closerOf(form.opener)) return ItemFollow::Parameter;
    const bool doubled = n + 1 < text.size() && text.at(n + 1) == c;
    if (form.bound_marks.find(c) != std::string_view::npos && (c != '=' || text.assigns(n)) && !doubled) {
        return ItemFollow::Declaring;
    }
    if (c == '=') return text.assigns(n) ? ItemFollow::Parameter : ItemFollow::Other;
    if (!isWordByte(static_cast<uint8_t>(c))) return ItemFollow::Other;
    if (form.bound_words.contains(text.wordAt(n))) return ItemFollow::Declaring;
    return form.constraints_follow_names ? ItemFollow::Parameter : ItemFollow::Other;
}

// Whether the list opened at `open` (closed at `close`) is a declaration's own.
bool declaresList(const CodeText& text, size_t open, size_t close, const TypeParameterForm& form) {
    const size_t b = text.previous(open);
    if (b == kNone) return form.opens_statement;
    const char c = text.at(b);
    if (isWordByte(static_cast<uint8_t>(c))) {
        const std::string_view word = text.wordBefore(b + 1);
        if (form.listing_words.contains(word)) return true;
        const size_t start = b + 1 - word.size();
        if (form.opens_statement && start > 0 && text.at(start - 1) == '@') return true;  // after an annotation
        const size_t before = text.previous(start);  // the word before the declared name
        return before != kNone && isWordByte(static_cast<uint8_t>(text.at(before))) &&
               form.declaring_words.contains(text.wordBefore(before + 1));
    }
    if (form.opens_statement && (c == '{' || c == '}' || c == ';')) return true;
    if (form.heads_anonymous_functions && (c == '=' || c == '(' || c == ',' || c == ':')) {
        const size_t after = text.next(close + 1);
        return after != kNone && text.at(after) == '(';
    }
    return false;
}

// When the list opened at `open` (closed at `close`) follows the type of a
// method's receiver (`func (s *Stack[T]) Push(`), the receiver's closing
// parenthesis: the method binds the list's names as its own.
size_t receiverClose(const CodeText& text, size_t open, size_t close, const TypeParameterForm& form) {
    if (form.receiver_words.words.empty()) return kNone;
    size_t b = text.previous(open);
    if (b == kNone || !isWordByte(static_cast<uint8_t>(text.at(b)))) return kNone;
    b = text.previous(b + 1 - text.wordBefore(b + 1).size());  // before the type's name
    if (b != kNone && text.at(b) == '*') b = text.previous(b);
    if (b != kNone && isWordByte(static_cast<uint8_t>(text.at(b)))) {
        b = text.previous(b + 1 - text.wordBefore(b + 1).size());  // before the receiver's name
    }
    if (b == kNone || text.at(b) != '(') return kNone;
    const size_t word = text.previous(b);
    if (word == kNone || !isWordByte(static_cast<uint8_t>(text.at(word))) ||
        !form.receiver_words.contains(text.wordBefore(word + 1))) {
        return kNone;
    }
    const size_t paren = text.next(close + 1);
    return paren != kNone && text.at(paren) == ')' ? paren : kNone;
}

// Whether a list holds a constraint after a name (`[K, V any]`), no array
// length (`[Size]`): its last item holds two words or marks.
bool holdsConstraint(const CodeText& text, size_t open, size_t close) {
    size_t item = open + 1;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (!text.code(i)) continue;
        if (isOpening(text.at(i), '[')) ++depth;
        if (isClosing(text, i, '[')) --depth;
        if (text.at(i) == ',' && depth == 0) item = i + 1;
    }
    const size_t first = text.next(item);
    if (first == kNone || first >= close) return false;
    const size_t end =
        isWordByte(static_cast<uint8_t>(text.at(first))) ? first + text.wordAt(first).size() : first + 1;
    const size_t second = text.next(end);
    return second != kNone && second < close;
}

// Whether a type goes on past the line feed at `i`: its line ends with an
// operator, a bracket or a word that wants more, or the next line opens
// with one.
bool typeGoesOn(const CodeText& text, size_t i) {
    const size_t last = text.previous(i);
    if (last != kNone) {
        const char c = text.at(last);
        if (std::string_view(",=|&?:<([{.+-*/").find(c) != std::string_view::npos) return true;
        if (c == '>' && text.arrowHead(last)) return true;
        if (isWordByte(static_cast<uint8_t>(c))) {
            const std::string_view word = text.wordBefore(last + 1);
            for (std::string_view w : kContinuingWords) {
                if (word == w) return true;
            }
        }
    }
    const size_t first = text.next(i);
    if (first == kNone) return false;
    if (std::string_view("|&?:.=>)]}{,").find(text.at(first)) != std::string_view::npos) return true;
    const std::string_view word = text.wordAt(first);
    for (std::string_view w : kContinuingWords) {
        if (word == w) return true;
    }
    return false;
}

// The end of the brace block opened at `open`: after its closing brace.
size_t blockEnd(const CodeText& text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (!text.code(i)) continue;
        if (text.at(i) == '{') ++depth;
        if (text.at(i) == '}' && --depth == 0) return i + 1;
    }
    return text.size();
}

// The end of the declaration whose type parameter list closes at `close`:
// past its body, its ';', the line its type or signature ends on (where
// lines end statements), or the bracket around it.
size_t declarationEnd(const CodeText& text, size_t close, const LanguageProfile& language) {
    int depth = 0;
    bool assigned = false;  // a type's or a value's braces follow, no body
    for (size_t i = close + 1; i < text.size(); ++i) {
        if (!text.code(i)) continue;
        const char c = text.at(i);
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == '{') {
            if (depth == 0 && !assigned) {
                const size_t before = text.previous(i);
                if (before == kNone || std::string_view(":|&?<,(").find(text.at(before)) == std::string_view::npos) {
                    return blockEnd(text, i);
                }
            }
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return i;
            --depth;
        } else if (depth == 0) {
            if (c == ';') return i + 1;
            if (c == '=' && text.assigns(i)) assigned = true;
            if (c == '\n' && language.statements_end_without_semicolon && !typeGoesOn(text, i)) return i;
        }
    }
    return text.size();
}

}  // namespace

std::optional<size_t> typeParameterScopeEnd(std::string_view body, std::span<const SpanClass> classes, size_t hit,
                                            size_t length, const LanguageProfile& language) {
    const TypeParameterForm& form = language.type_parameters;
    if (form.opener == 0) return std::nullopt;
    const CodeText text(body, classes);
    size_t before = text.previous(hit);
    if (before != kNone && isWordByte(byteAt(body, before))) {
        const std::string_view kind = text.wordBefore(before + 1);
        if (!form.kind_words.contains(kind)) return std::nullopt;
        before = text.previous(before + 1 - kind.size());
    }
    if (before == kNone || (body[before] != form.opener && body[before] != ',')) return std::nullopt;
    const ItemFollow follow = followOf(text, hit + length, form);
    if (follow == ItemFollow::Other) return std::nullopt;
    const size_t open = body[before] == ',' ? listOpener(text, before, form.opener) : before;
    if (open == kNone) return std::nullopt;
    const size_t close = listCloser(text, open, form.opener);
    if (close == kNone || close < hit) return std::nullopt;
    if (const size_t receiver = receiverClose(text, open, close, form); receiver != kNone) {
        return declarationEnd(text, receiver, language);
    }
    if (follow != ItemFollow::Declaring && !declaresList(text, open, close, form)) return std::nullopt;
    if (form.constraints_follow_names && !holdsConstraint(text, open, close)) return std::nullopt;
    return declarationEnd(text, close, language);
}

std::optional<size_t> typeParameterListAfter(std::string_view head, size_t at, size_t length,
                                             const LanguageProfile& language) {
    const char opener = language.type_parameters.opener;
    if (opener == 0) return std::nullopt;
    size_t n = at + length;
    while (n < head.size() && isWhitespace(byteAt(head, n))) ++n;
    if (n >= head.size() || head[n] != opener) return std::nullopt;
    return n;
}

std::vector<std::string_view> typeParameterNames(std::string_view text, size_t open, const LanguageProfile& language) {
    const TypeParameterForm& form = language.type_parameters;
    const CodeText code(text, {});
    const size_t close = listCloser(code, open, form.opener);
    std::vector<std::string_view> names;
    if (close == kNone) return names;
    int depth = 0;
    bool item_start = true;  // the next word starts an item
    for (size_t i = open + 1; i < close; ++i) {
        const char c = text[i];
        if (isOpening(c, form.opener)) ++depth;
        if (isClosing(code, i, form.opener)) --depth;
        if (depth == 0 && c == ',') item_start = true;
        if (depth == 0 && c == '\'') item_start = false;  // a lifetime
        if (!item_start || !isWordByte(byteAt(text, i))) continue;
        const std::string_view word = code.wordAt(i);
        i += word.size() - 1;
        if (form.kind_words.contains(word)) continue;
        if (!isAsciiDigit(byteAt(word, 0))) names.push_back(word);
        item_start = false;
    }
    return names;
}

}  // namespace prask
