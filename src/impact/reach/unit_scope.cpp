#include "impact/reach/unit_scope.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

bool isOneOf(std::span<const std::string_view> words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

// The next word of `text` from `at`, blanks, a pointer's '*' and type
// arguments (`<T>`) passed over; empty when something else comes first.
std::string_view nextWord(std::string_view text, size_t at) {
    size_t depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0 && isWordByte(byteAt(text, at))) break;
        else if (depth == 0 && !isWhitespace(byteAt(text, at)) && c != '*' && c != '&') return {};
        ++at;
    }
    return text.substr(at, wordBytesEnd(text, at) - at);
}

// `Owner::name` in the head: the word before the last "::" before the name.
std::string_view qualifiedOwner(std::string_view head, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(head, name);
    if (!at || *at < 3 || head.substr(*at - 2, 2) != "::") return {};
    size_t end = *at - 2;
    if (end > 0 && head[end - 1] == '>') {
        size_t depth = 0;
        while (end > 0) {
            --end;
            if (head[end] == '>') ++depth;
            if (head[end] == '<' && --depth == 0) break;
        }
    }
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(head, start - 1))) --start;
    return head.substr(start, end - start);
}

// Go's `func (r *T) name(`: T.
std::string_view receiverType(std::string_view head) {
    if (!head.starts_with("func")) return {};
    const std::string_view rest = trimBlanks(head.substr(4));
    if (!rest.starts_with('(')) return {};
    const size_t close = rest.find(')');
    if (close == std::string_view::npos) return {};
    const std::string_view receiver = rest.substr(1, close - 1);
    // The last word before any type arguments: `r *T`, `*T`, `t T[K]`.
    const std::string_view type = receiver.substr(0, std::min(receiver.find('['), receiver.size()));
    size_t end = type.size();
    while (end > 0 && !isWordByte(byteAt(type, end - 1))) --end;
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(type, start - 1))) --start;
    return type.substr(start, end - start);
}

// Whether '=' stands outside brackets: an annotation's arguments
// (`@Properties(name = "x")` above `class X {`) and a type parameter's
// default (`class X<T = unknown> {`) assign nothing.
bool assignsOutsideBrackets(std::string_view head, const LanguageProfile& language) {
    const bool angles = language.type_parameters.opener == '<';
    size_t depth = 0;
    size_t angle_depth = 0;
    for (size_t at = 0; at < head.size(); ++at) {
        const char c = head[at];
        const bool arrow = at > 0 && (head[at - 1] == '=' || head[at - 1] == '-');
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (angles && c == '<') ++angle_depth;
        else if (angles && c == '>' && !arrow && angle_depth > 0) --angle_depth;
        else if (c == '=' && depth == 0 && angle_depth == 0) return true;
    }
    return false;
}

// The type a block head opens (`class Foo<T> extends B`: Foo; `impl<T> Tr
// for X`: X; Go's `type T struct`: T); whether it opens one at all.
bool ownerOfBlock(std::string_view head, const LanguageProfile& language, std::string_view& owner) {
    if (assignsOutsideBrackets(head, language)) {
        // A type written in a value (Go's `var tests = []struct {`): its
        // fields belong to a type without a name; else an initialiser's braces.
        size_t end = head.size();
        while (end > 0 && !isWordByte(byteAt(head, end - 1))) --end;
        size_t start = end;
        while (start > 0 && isWordByte(byteAt(head, start - 1))) --start;
        return language.composite_literals && end == head.size() &&
               isOneOf(language.owner_heads, head.substr(start, end - start));
    }
    std::string_view before;
    for (size_t at = 0; at < head.size();) {
        if (!isWordByte(byteAt(head, at))) {
            ++at;
            continue;
        }
        const size_t end = wordBytesEnd(head, at);
        const std::string_view word = head.substr(at, end - at);
        if (isOneOf(language.owner_heads, word)) {
            owner = nextWord(head, end);
            if (word == "impl") {
                const std::optional<size_t> for_word = findWholeWordAt(head.substr(end), "for");
                if (for_word) owner = nextWord(head, end + *for_word + 3);
            }
            // Go's `type T struct`: the name before the word.
            if (owner.empty() && before.size() > 0 && head.substr(0, 4) == "type") owner = before;
            return true;
        }
        before = word;
        at = end;
    }
    return false;
}

size_t indentOf(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && isBlank(byteAt(line, indent))) ++indent;
    return indent;
}

// The triple quotes (`"""`, `'''`) of a line, each opening or closing a text.
size_t tripleQuotes(std::string_view line) {
    size_t count = 0;
    for (size_t at = 0; at + 3 <= line.size();) {
        const std::string_view three = line.substr(at, 3);
        if (three == "\"\"\"" || three == "'''") {
            ++count;
            at += 3;
        } else {
            ++at;
        }
    }
    return count;
}

// The class (or module) of the line indented less than the one at `start`,
// the nearest such line above that opens a class or a function; whether
// that line opens a class. Lines that start inside a triple-quoted text (an
// odd count of triple quotes from there down to the definition) are text,
// whatever their indent.
bool indentedOwner(std::string_view body, size_t start, const LanguageProfile& language, std::string_view& owner) {
    // The line's own indent, wherever on it `start` lies (a header's `def`).
    start = start == 0 ? 0 : body.rfind('\n', start - 1) + 1;  // npos + 1 == 0
    const size_t end = std::min(body.find('\n', start), body.size());
    size_t indent = indentOf(body.substr(start, end - start));
    size_t quotes = 0;  // triple quotes on the lines passed
    while (indent > 0 && start > 0) {
        const size_t above_end = start - 1;
        const size_t above = above_end == 0 ? std::string_view::npos : body.rfind('\n', above_end - 1);
        start = above == std::string_view::npos ? 0 : above + 1;
        const std::string_view line = body.substr(start, above_end - start);
        quotes += tripleQuotes(line);
        if (quotes % 2 == 1) continue;
        const size_t own = indentOf(line);
        if (own >= indent || own == line.size() || !isWordByte(byteAt(line, own))) continue;
        const std::string_view text = line.substr(own);
        const std::string_view word = text.substr(0, wordBytesEnd(text, 0));
        if (isOneOf(language.owner_heads, word)) {
            // The last part of a constant path (`A::B`), the name before a base (`Name < Base`, `Name(Base)`).
            std::string_view name = nextWord(text, word.size());
            size_t at = static_cast<size_t>(name.data() - text.data()) + name.size();
            while (text.substr(at).starts_with("::")) {
                const std::string_view next = nextWord(text, at + 2);
                if (next.empty()) break;
                name = next;
                at = static_cast<size_t>(name.data() - text.data()) + name.size();
            }
            owner = name;
            return true;
        }
        if (word == "def" || word == "async") return false;
        indent = own;
    }
    return false;
}

bool holdsWordBefore(std::string_view head, std::string_view name, std::span<const std::string_view> words) {
    const std::optional<size_t> at = findWholeWordAt(head, name);
    const std::string_view before = head.substr(0, at.value_or(head.size()));
    return std::ranges::any_of(words,
                               [before](std::string_view word) { return findWholeWordAt(before, word).has_value(); });
}

}  // namespace

UnitScope unitScopeOf(std::string_view body, size_t start, std::string_view head, std::string_view name,
                      std::string_view block_head, std::string_view path, const LanguageProfile& language) {
    UnitScope scope;
    std::string_view owner = qualifiedOwner(head, name);
    bool member = !owner.empty();
    if (!member && language.qualified_packages) {
        owner = receiverType(head);
        member = !owner.empty();
    }
    if (!member && language.indented_owners) member = indentedOwner(body, start, language, owner);
    if (!member && !block_head.empty()) member = ownerOfBlock(block_head, language, owner);
    scope.owner = owner;
    scope.member = member;
    scope.in_block = !member && !block_head.empty();
    if (!member && language.assigned_member_holder != nullptr) scope.holder = language.assigned_member_holder(head, name);
    scope.private_member = holdsWordBefore(head, name, language.private_words) ||
                           (language.private_names && name.starts_with('#'));
    if (!member && !language.file_local_word.empty()) {
        const bool header = std::ranges::any_of(language.header_endings,
                                                [path](std::string_view ending) { return path.ends_with(ending); });
        scope.file_local = !header && holdsWordBefore(head, name, std::span(&language.file_local_word, 1));
    }
    if (!member && block_head.empty() && language.module_keeps != nullptr) {
        scope.module_own = language.module_keeps(body, head, name);
    }
    return scope;
}

}  // namespace prask
