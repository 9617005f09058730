/*
 * Works out, from text alone, which type a name is written with and which type's block a place
 * lies in. `declaredTypeOf` looks at the byte after the name's first occurrence to choose between
 * the type before it, the annotation after it and the value assigned to it; these readers end in
 * `typeNamed`, which sorts the word into unknown, foreign or the tree's own. `TypeBlocks` pairs
 * the braces once, in its constructor, and sorts the pairs by opening offset. Its lookups depend
 * on that order to stop early and to tell inner blocks from outer ones.
 */
#include "impact/dependencies/declared_types.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

bool isIdentifierStart(uint8_t b) { return isAsciiAlpha(b) || b == '_'; }

// The type a written type names: the tree's own, or foreign (a keyword, a
// name the language predeclares, a qualified `pkg.T`).
DeclaredType typeNamed(std::string_view word, bool qualified, const LanguageProfile& language) {
    // An empty result, neither named nor foreign, means that no type could be read; callers go on
    // to another form when they see it.
    if (word.empty() || !(isIdentifierStart(byteAt(word, 0)) || (language.dollar_word_byte && word[0] == '$'))) {
        return {};
    }
    // A foreign result has no name but is still an answer: the type is known not to be the tree's
    // own, so the search for one ends.
    if (qualified || (language.shared_keywords && isKeyword(word)) || language.keywords.contains(word) ||
        language.predeclared.contains(word)) {
        return {{}, true};
    }
    return {word, false};
}

// The type name that starts at `at`, after marks and words such as `mut`.
DeclaredType typeAt(std::string_view text, size_t at, const LanguageProfile& language) {
    // Each round passes one mark or qualifier, so `&mut Queue` takes three: '&', `mut`, then the
    // name. Text that starts with another mark, such as `[`, yields an empty word and no type.
    for (;;) {
        at = blanksEnd(text, at);
        if (at < text.size() && (text[at] == '&' || text[at] == '*')) {
            ++at;
            continue;
        }
        size_t end = wordBytesEnd(text, at);
        // JavaScript's and TypeScript's names hold '$' (`$ZodType`).
        while (language.dollar_word_byte && end < text.size() && text[end] == '$') end = wordBytesEnd(text, end + 1);
        const std::string_view word = text.substr(at, end - at);
        if (word == "mut" || word == "const" || word == "dyn" || word == "readonly") {
            at = end;
            continue;
        }
        // A '.' right after the word makes it a package's name, as in `pkg.T`, and the type
        // foreign.
        return typeNamed(word, end < text.size() && text[end] == '.', language);
    }
}

// The type written before a declarator that starts at `at` (`struct foo *p`,
// `Map<K, V> m`, `String[] names`).
DeclaredType typeBefore(std::string_view text, size_t at, const LanguageProfile& language) {
    // Reads backwards from the name: first the marks and blanks, then array brackets, then type
    // arguments, which leaves `end` just past the type's own word.
    size_t end = at;
    while (end > 0 && (isBlank(byteAt(text, end - 1)) || text[end - 1] == '*' || text[end - 1] == '&')) --end;
    // Loops so that each pair of `int[][] grid` is taken off in turn.
    while (end > 0 && text[end - 1] == ']') {  // `String[] names`
        const size_t open = text.rfind('[', end - 1);
        if (open == std::string_view::npos) return {};
        end = open;
        while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    }
    if (end > 0 && text[end - 1] == '>') {  // `Map<K, V> m`
        int depth = 0;
        size_t i = end;
        // Matches brackets from the right: for `Map<K, List<V>> m` the depth goes 1, 2, 1, 0 and
        // stops at the '<' after `Map`. If the text runs out first, the last decrement wraps `i`
        // to the largest value, which the test below looks for.
        while (i-- > 0) {
            if (text[i] == '>') ++depth;
            if (text[i] == '<' && --depth == 0) break;
        }
        if (i == static_cast<size_t>(-1)) return {};
        end = i;
        while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    }
    size_t start = end;
    while (start > 0 && isWordByte(byteAt(text, start - 1))) --start;
    // A statement's word before an expression: `return q;`, `sizeof q`.
    constexpr std::array<std::string_view, 9> kStatementWords = {"return", "case",  "goto", "sizeof", "typeof",
                                                                  "else",   "throw", "new",  "delete"};
    const std::string_view word = text.substr(start, end - start);
    // Without this, `return q;` would give `q` the type `return`.
    if (std::ranges::find(kStatementWords, word) != kStatementWords.end()) return {};
    return typeNamed(word, false, language);
}

// A value made of a type: `&T{`, `T{`, `new(T)`, `new T(`, `T::new(`.
DeclaredType typeOfValue(std::string_view text, size_t at, const LanguageProfile& language) {
    at = blanksEnd(text, at);
    // An assertion says the type (`x._zod.def as { pattern?: RegExp }`, `y as Schema`): a type literal's
    // members are written there, in the body.
    const std::string_view rest = text.substr(at, std::min(text.find('\n', at), text.size()) - at);
    // Looked for first, because an assertion overrides whatever the value itself is made of. Only
    // the rest of the value's line is searched.
    if (const std::optional<size_t> as = findWholeWordAt(rest, "as")) {
        const size_t type = blanksEnd(text, at + *as + 2);
        // A type literal has no name to give, so it is reported as foreign and not as unknown.
        if (type < text.size() && text[type] == '{') return {{}, true};
        if (type < text.size() && (isIdentifierStart(byteAt(text, type)) || text[type] == '$')) {
            return typeAt(text, type, language);
        }
    }
    if (at < text.size() && text[at] == '&') at = blanksEnd(text, at + 1);
    bool made = false;  // a `new` makes a value of the type after it
    // The byte after `new` must end the word, or a call such as `newQueue(` would pass for one.
    if (text.substr(at).starts_with("new") && !isWordByte(byteAt(text, at + 3))) {
        at = blanksEnd(text, at + 3);
        if (at < text.size() && text[at] == '(') at = blanksEnd(text, at + 1);
        made = true;
    }
    size_t end = wordBytesEnd(text, at);
    bool qualified = false;
    // Moves to the last part of a dotted path: `pkg.T{` ends with `T`, marked as qualified and so
    // foreign.
    while (end < text.size() && text[end] == '.' && isIdentifierStart(byteAt(text, end + 1))) {
        at = end + 1;
        end = wordBytesEnd(text, at);
        qualified = true;
    }
    const size_t next = blanksEnd(text, end);
    // Without `new`, only a '{' or `::` after the word shows that it is a type. A plain call,
    // `load(x)`, has neither and gives no type.
    made = made || text.substr(next).starts_with("::") || text.substr(next).starts_with('{');
    if (!made) return {};
    return typeNamed(text.substr(at, end - at), qualified, language);
}

// The name that starts the text, past blanks, marks and type parameters (`<T> Queue<T>`).
std::string_view wordAfter(std::string_view text) {
    size_t at = blanksEnd(text, 0);
    if (at < text.size() && text[at] == '<') {
        // Skips a whole type parameter list, nested ones included, so that `<T> Queue<T>` gives
        // `Queue`.
        for (int depth = 0; at < text.size(); ++at) {
            if (text[at] == '<') ++depth;
            if (text[at] == '>' && --depth == 0) break;
        }
        at = blanksEnd(text, at + 1);
    }
    while (at < text.size() && (text[at] == '&' || isBlank(byteAt(text, at)))) ++at;
    const std::string_view name = text.substr(at, wordBytesEnd(text, at) - at);
    return !name.empty() && isIdentifierStart(byteAt(name, 0)) ? name : std::string_view{};
}

}  // namespace

// The first whole-word occurrence is taken for the declaration, so the text has to begin at or
// before it and hold no earlier use of the same name.
DeclaredType declaredTypeOf(std::string_view masked, std::string_view name, const LanguageProfile& language) {
    const std::optional<size_t> found = findWholeWordAt(masked, name);
    if (!found) return {};
    const size_t at = *found;
    const size_t after = blanksEnd(masked, at + name.size());
    // The end of the text counts as the end of a line.
    const char next = after < masked.size() ? masked[after] : '\n';
    const bool assigned = next == '=' && after + 1 < masked.size() && masked[after + 1] != '=';
    // The bytes listed are those that can follow a declared name: the next parameter, the list's
    // end, the statement's end, array bounds, a ranged loop's ':' or a line break. Any other byte
    // means that the word before the name is not read as its type.
    if (language.type_before_name && (assigned || std::string_view(",);[:\n").find(next) != std::string_view::npos)) {
        // `struct afs_read *req = x;`, else a value's type (`q = new Queue(`).
        if (const DeclaredType type = typeBefore(masked, at, language); !type.name.empty() || type.foreign) {
            return type;
        }
    }
    if (assigned) return typeOfValue(masked, after + 1, language);
    if (masked.substr(after).starts_with(":=")) return typeOfValue(masked, after + 2, language);
    // From here on the type is written after the name, so languages that put it first are done.
    // The value forms come before this line because they apply to both kinds.
    if (language.type_before_name) return {};
    // `q: Queue` is an annotation, but `q::` makes the name a path's first part.
    if (next == ':' && !masked.substr(after).starts_with("::")) return typeAt(masked, after + 1, language);
    if (language.type_after_name && (next == '*' || isIdentifierStart(byteAt(masked, after)))) {
        return typeAt(masked, after, language);
    }
    return {};
}

namespace {

// The part of a block's head that names the block, before the bases it
// extends: `interface $ZodGUID` of `interface $ZodGUID extends $ZodType`,
// `class A` of `class A : public B` (a base is no name of the block).
std::string_view namingPart(std::string_view head) {
    // Text inside angles is skipped, so the first `extends` of `interface Box<T extends Base>
    // extends Shape` does not end the part; the second one does.
    int angles = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '<') ++angles;
        if (c == '>' && angles > 0) --angles;
        if (angles > 0) continue;
        // Both neighbours are checked so that neither colon of a `::` counts: `class ns::A :
        // public B` is cut at the single one.
        if (c == ':' && (i + 1 == head.size() || head[i + 1] != ':') && (i == 0 || head[i - 1] != ':')) {
            return head.substr(0, i);
        }
        if (isWordByte(byteAt(head, i)) && (i == 0 || !isWordByte(byteAt(head, i - 1)))) {
            size_t end = i;
            while (end < head.size() && isWordByte(byteAt(head, end))) ++end;
            const std::string_view word = head.substr(i, end - i);
            if (word == "extends" || word == "implements") return head.substr(0, i);
            // Goes to the word's last byte; the loop's own step then moves past it.
            i = end - 1;
        }
    }
    return head;
}

}  // namespace

// Pairs each '}' with the latest '{' still open. A '}' with nothing open is ignored, and a '{'
// that is never closed gives no block.
TypeBlocks::TypeBlocks(std::string_view masked) : masked_(masked) {
    std::vector<size_t> open;
    for (size_t i = 0; i < masked.size(); ++i) {
        if (masked[i] == '{') {
            open.push_back(i);
        } else if (masked[i] == '}' && !open.empty()) {
            blocks_.emplace_back(open.back(), i);
            open.pop_back();
        }
    }
    // Blocks are added as they close, inner ones first: `a{b{}}` gives (3, 4), then (1, 5).
    // Sorting puts (1, 5) in front, so an outer block precedes those inside it.
    std::ranges::sort(blocks_);
}

std::string_view TypeBlocks::statementHeadOf(size_t open) const {
    // Goes back past line breaks to the end of the previous statement or block, so a head written
    // over several lines comes back whole.
    size_t start = open;
    while (start > 0 && masked_[start - 1] != ';' && masked_[start - 1] != '{' && masked_[start - 1] != '}') --start;
    return masked_.substr(start, open - start);
}

std::string_view TypeBlocks::headOf(size_t open) const {
    // Skips line breaks as well as blanks, so a '{' on a line of its own takes the line above as
    // its head.
    size_t end = open;
    while (end > 0 && isWhitespace(byteAt(masked_, end - 1))) --end;
    // At offset 0 there is nothing to search, and `end - 1` would wrap and make `rfind` search the
    // whole text.
    const size_t newline = end == 0 ? std::string_view::npos : masked_.rfind('\n', end - 1);
    const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    return masked_.substr(start, open - start);
}

TypeBlocks::Record TypeBlocks::recordAround(size_t at, std::span<const std::string_view> record_words) const {
    std::vector<size_t> around;  // the '{' of each block that holds `at`, outermost first
    for (const auto& [open, close] : blocks_) {
        // Sorted by opening offset, so no later block can hold `at` either.
        if (open >= at) break;
        if (close > at) around.push_back(open);
    }
    // From the innermost block outwards: a function's or a loop's block is passed over until a
    // head holds a record word and a name.
    for (auto open = around.rbegin(); open != around.rend(); ++open) {
        const std::string_view head = headOf(*open);
        for (const std::string_view word : record_words) {
            std::optional<std::string_view> rest = findWholeWord(head, word);
            if (!rest) continue;
            // The type an implementation is for, past its own type parameters.
            if (const std::optional<std::string_view> type = findWholeWord(*rest, "for")) rest = type;
            const std::string_view name = wordAfter(*rest);
            // A nameless record, `struct {`, does not answer; the search goes on with the other
            // words and then the blocks further out.
            if (name.empty()) continue;
            const std::optional<std::string_view> base = findWholeWord(*rest, "extends");
            return {name, base ? wordAfter(*base) : std::string_view{}};
        }
    }
    return {};
}

std::vector<std::pair<size_t, size_t>> TypeBlocks::ownerBlocksAround(
    size_t at, std::span<const std::string_view> owner_words) const {
    std::vector<std::pair<size_t, size_t>> owners;
    for (const auto& block : blocks_) {
        if (block.first >= at) break;
        if (block.second <= at) continue;
        size_t start = block.first;
        while (start > 0 && masked_[start - 1] != ';' && masked_[start - 1] != '{' && masked_[start - 1] != '}') {
            --start;
        }
        // An owner word counts only outside angles: in `template <class T> void f() {` the `class`
        // belongs to a parameter, and the block is a function's.
        int angles = 0;
        bool owner = false;
        for (size_t i = start; i < block.first && !owner;) {
            const uint8_t b = byteAt(masked_, i);
            if (!isWordByte(b)) {
                angles += b == '<' ? 1 : b == '>' && angles > 0 ? -1 : 0;
                ++i;
                continue;
            }
            size_t end = i;
            while (end < block.first && isWordByte(byteAt(masked_, end))) ++end;
            const std::string_view word = masked_.substr(i, end - i);
            owner = angles == 0 && std::ranges::find(owner_words, word) != owner_words.end();
            i = end;
        }
        if (owner) owners.push_back(block);
    }
    // Collected outermost first; callers get the innermost owner first.
    std::ranges::reverse(owners);
    return owners;
}

bool TypeBlocks::inBlockOf(size_t line_start, std::string_view type) const {
    const size_t line_end = std::min(masked_.find('\n', line_start), masked_.size());
    const std::string_view line = trimBlanks(masked_.substr(line_start, line_end - line_start));
    // A method written with a receiver, `func (q *Queue) Push(`, belongs to the receiver's type
    // wherever it stands, so the blocks around it are not looked at.
    if (line.starts_with("func") && trimBlanks(line.substr(4)).starts_with('(')) {
        const std::string_view receiver = trimBlanks(line.substr(4));
        return findWholeWord(receiver.substr(0, receiver.find(')')), type).has_value();
    }
    size_t at = line_start;
    for (;;) {
        // The innermost block open at `at`.
        const std::pair<size_t, size_t>* around = nullptr;
        // Does not stop at the first match: the last block that holds `at` is the innermost.
        for (const auto& block : blocks_) {
            if (block.first >= at) break;
            if (block.second > at) around = &block;
        }
        if (around == nullptr) return false;
        const std::string_view head = headOf(around->first);
        if (findWholeWord(namingPart(head), type)) return true;
        // A head written over lines (`export interface $ZodType<\n  O = unknown,\n> {`): its statement.
        if (const std::string_view words = trimBlanks(head);
            (words.starts_with('>') || words.starts_with(')') || words.starts_with(',')) &&
            findWholeWord(namingPart(statementHeadOf(around->first)), type)) {
            return true;
        }
        // A type may be named after its block instead, as in `typedef struct { ... } foo;`.
        const size_t after = blanksEnd(masked_, around->second + 1);
        if (masked_.substr(after, wordBytesEnd(masked_, after) - after) == type) return true;
        // A nameless record inside another is the outer one's.
        const std::string_view words = trimBlanks(head);
        // Any other block that does not name the type ends the search with false, even if one
        // further out does name it.
        if (!(words.ends_with("struct") || words.ends_with("union"))) return false;
        // Continuing from the block's own '{' leaves that block out of the next round, since a
        // block must open before `at`. Each round therefore moves outwards and the loop ends.
        at = around->first;
    }
}

}  // namespace prask
