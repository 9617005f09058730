#include "impact/reach/name_qualifier.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// How far back a chain of members is read (`a.b.c.d.f(`).
constexpr size_t kChainReach = 256;

// Back over the blanks before `at`, and over line breaks where the line
// above ends in a member access's separator and holds no comment (`a.\n\tf(`;
// not `f() // why.\n\tg(`).
size_t skipWhitespaceBack(std::string_view body, size_t at) {
    for (;;) {
        while (at > 0 && isLineSpace(byteAt(body, at - 1))) --at;
        if (at == 0 || body[at - 1] != '\n') return at;
        size_t end = at - 1;
        while (end > 0 && isLineSpace(byteAt(body, end - 1))) --end;
        const size_t start = body.rfind('\n', end == 0 ? 0 : end - 1);
        const std::string_view above = body.substr(start == std::string_view::npos || end == 0 ? 0 : start + 1,
                                                   end - (start == std::string_view::npos || end == 0 ? 0 : start + 1));
        const bool continues = above.ends_with('.') || above.ends_with("->") || above.ends_with("::");
        if (!continues || above.find("//") != std::string_view::npos || above.find('#') != std::string_view::npos) {
            return at;
        }
        at = end;
    }
}

// Back over the blanks and line breaks before a member access's separator
// at `at`: a chain goes on at the next line's start (`z.object({})\n
// .partial()`), unless the line above ends in a comment.
size_t skipToChainBack(std::string_view body, size_t at) {
    for (;;) {
        while (at > 0 && isLineSpace(byteAt(body, at - 1))) --at;
        if (at == 0 || body[at - 1] != '\n') return at;
        const size_t newline = at - 1;
        const size_t above_newline = newline == 0 ? std::string_view::npos : body.rfind('\n', newline - 1);
        const size_t start = above_newline == std::string_view::npos ? 0 : above_newline + 1;
        const std::string_view above = body.substr(start, newline - start);
        if (above.find("//") != std::string_view::npos || above.find('#') != std::string_view::npos) return at;
        at = newline;
    }
}

bool isNameByte(uint8_t b, const LanguageProfile& language) {
    return isWordByte(b) || (b == '$' && language.dollar_word_byte);
}

// The separator that ends at `at`, its length, and whether it is a scope's `::`; 0 when none.
size_t separatorBefore(std::string_view body, size_t at, bool& scope) {
    scope = false;
    if (at >= 2 && body.substr(at - 2, 2) == "::") {
        scope = true;
        return 2;
    }
    if (at >= 2 &&
        (body.substr(at - 2, 2) == "->" || body.substr(at - 2, 2) == "?." || body.substr(at - 2, 2) == "&.")) {
        return 2;
    }
    // One '.', not a range's `..` nor a spread's `...`.
    if (at >= 1 && body[at - 1] == '.' && (at < 2 || body[at - 2] != '.')) return 1;
    return 0;
}

// The '(' that the ')' before `end` closes, when one above `floor` does.
std::optional<size_t> openingOfListBefore(std::string_view body, size_t end, size_t floor) {
    if (end == 0 || body[end - 1] != ')') return std::nullopt;
    int depth = 0;
    size_t open = end;
    while (open > floor) {
        const char c = body[--open];
        if (c == ')') ++depth;
        if (c == '(' && --depth == 0) break;
    }
    if (depth != 0 || open <= floor) return std::nullopt;
    return open;
}

// Where a chain starts with a call of a function (`template.New("x").`,
// `NewConfig().`), the call up to its '(' (`template.New(`); the value
// before `end`, the byte after its ')', is the call's result. Empty for any
// other value (`a[i].`, `x.f().g().`, `f()()`).
std::string_view makerCallBefore(std::string_view body, size_t end, size_t floor) {
    const std::optional<size_t> opened = openingOfListBefore(body, end, floor);
    if (!opened) return {};
    const size_t open = *opened;
    size_t start = open;
    while (start > floor && isWordByte(byteAt(body, start - 1))) --start;
    if (start == open || isAsciiDigit(byteAt(body, start))) return {};
    if (start > floor + 1 && body[start - 1] == '.') {
        const size_t word_end = start - 1;
        start = word_end;
        // A method of a new value: `new(Package).Parser().`.
        if (start > floor + 1 && body[start - 1] == ')') {
            const size_t open_new = body.rfind('(', start - 1);
            if (open_new == std::string_view::npos || open_new < floor + 3 ||
                body.substr(open_new - 3, 3) != "new" ||
                body.substr(open_new, start - open_new).find_first_of(".()", 1) != start - open_new - 1) {
                return {};
            }
            start = open_new - 3;
        } else {
            while (start > floor && isWordByte(byteAt(body, start - 1))) --start;
            if (start == word_end || isAsciiDigit(byteAt(body, start))) return {};
        }
    }
    if (start > 0 && (body[start - 1] == '.' || body[start - 1] == ')' || isWordByte(byteAt(body, start - 1)))) {
        return {};
    }
    return body.substr(start, open + 1 - start);
}

// Whether the value before `end` is what a call returned: its ')' closes
// a list that a name, a call or an index stands before (`f(x)`, `g()(x)`,
// `a[i](x)`), not a bracketed expression (`(s as T)`).
bool callResultBefore(std::string_view body, size_t end, size_t floor) {
    const std::optional<size_t> open = openingOfListBefore(body, end, floor);
    if (!open) return false;
    const uint8_t before = byteAt(body, *open - 1);
    return isWordByte(before) || before == ')' || before == ']';
}

}  // namespace

std::string_view NameQualifier::lastWord() const {
    size_t start = word.size();
    while (start > 0 && word[start - 1] != '.' && word[start - 1] != ':') --start;
    return word.substr(start);
}

bool NameQualifier::namesType() const {
    const std::string_view last = lastWord();
    return !last.empty() && isAsciiUpper(byteAt(last, 0)) &&
           std::ranges::any_of(last, [](char c) { return c >= 'a' && c <= 'z'; });
}

NameQualifier qualifierBefore(std::string_view body, size_t at, const LanguageProfile& language) {
    NameQualifier qualifier;
    bool scope = false;
    size_t end = skipWhitespaceBack(body, at);
    size_t separator = separatorBefore(body, end, scope);
    if (separator == 0) return qualifier;
    qualifier.scope = scope;
    const size_t floor = at > kChainReach ? at - kChainReach : 0;
    size_t chain_end = 0, chain_start = 0;
    std::string_view field;  // the first word before the name
    size_t words = 0;
    bool first = true;
    for (;;) {
        end = skipToChainBack(body, end - separator);
        size_t start = end;
        while (start > floor && isNameByte(byteAt(body, start - 1), language)) --start;
        // A private member's '#' is its name's (`this.#query.`).
        if (language.private_names && start < end && start > floor && body[start - 1] == '#') --start;
        // Generic arguments of a scope (`Table<K, V>::`) belong to the word.
        if (start == end || isAsciiDigit(byteAt(body, start))) {
            qualifier.kind = QualifierKind::Value;
            qualifier.field = field;
            qualifier.call_result = first && callResultBefore(body, end, floor);
            if (first && language.declared_type) qualifier.type = makerCallBefore(body, end, floor);
            return qualifier;
        }
        if (first) {
            chain_end = end;
            field = body.substr(start, end - start);
        }
        chain_start = start;
        first = false;
        ++words;
        bool sigil = start > 0 && body[start - 1] == '$';
        const std::string_view word = body.substr(start, end - start);
        bool outer_scope = false;
        const size_t before = skipWhitespaceBack(body, start - (sigil ? 1 : 0));
        const size_t outer = sigil ? 0 : separatorBefore(body, before, outer_scope);
        if (outer == 0 || before <= floor + outer) {
            const bool single = chain_start == start && end == chain_end;
            const bool parent = std::ranges::find(language.parent_words, word) != language.parent_words.end();
            const bool receiver =
                parent || std::ranges::find(language.receiver_words, word) != language.receiver_words.end();
            if (receiver && single) {
                qualifier.kind = QualifierKind::Receiver;
                qualifier.parent = parent;
                if (parent && language.parent_type) qualifier.type = language.parent_type(body, start);
                if (!parent && language.receiver_type) qualifier.type = language.receiver_type(body, start);
            } else if (receiver || sigil) {
                // A receiver's field (`this.pool.f(`), a variable (`$obj->f(`).
                qualifier.kind = QualifierKind::Value;
                qualifier.receiver_field = receiver;
                if (!single) qualifier.field = field;
                // The receiver's own field (`this.#query.`): its type where its class declares it.
                if (receiver && words == 2 && language.declared_type) {
                    qualifier.type = language.declared_type(body, start, field);
                }
            } else {
                qualifier.kind = QualifierKind::Word;
                qualifier.word = body.substr(chain_start, chain_end - chain_start);
                if (!qualifier.scope && language.declared_type) {
                    qualifier.type = language.declared_type(body, start, qualifier.word);
                }
            }
            return qualifier;
        }
        qualifier.scope = qualifier.scope && outer_scope;
        end = before;
        separator = outer;
    }
}

}  // namespace prask
