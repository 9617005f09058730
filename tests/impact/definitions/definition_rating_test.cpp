/*
 * Checks the definition rating against a second, slower reading of the same rules kept in this
 * file. The `plain...` helpers each answer one question about the text before or after a name, and
 * `plainRate` joins them: for an occurrence of the name it scans the prefix from the start, picks
 * a rating from 0 to 3 and keeps the best. Two tables pin the answers of both readings for known
 * statements, and a generated test compares the two on random ones. A rule changed in the
 * production code therefore has to be changed here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/definition_rating.h"
#include "impact/lexer/word_chars.h"

namespace prask {
namespace {

bool plainBlank(char c) { return c == ' ' || c == '\t'; }
bool plainQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

// The tail tests read plainly, apart from the production walks: each asks its
// text from the start, byte by byte. A string ends at its quote unless a
// backslash stands right before it.

// At paren depth 0 outside strings, before a ';' at depth 0 or a ')' that
// would take the depth below 0: '{', "=>", "->" after no word character, or
// ':' that starts ":-" or ":=" or stands beside no other ':'.
bool plainSignatureTail(std::string_view t) {
    size_t depth = 0;
    char quote = 0;
    // A '?' at depth 0 turns off the ':' rules for the rest of the text, since the colon may
    // belong to a conditional: `(a) ? b : c` is no signature. In `(a): Int? {` the colon comes
    // first and has already decided.
    bool question = false;
    for (size_t i = 0; i < t.size(); ++i) {
        char b = t[i];
        char next = i + 1 < t.size() ? t[i + 1] : 0;
        char previous = i > 0 ? t[i - 1] : 0;
        if (quote != 0) {
            if (b == quote && previous != '\\') quote = 0;
            continue;
        }
        if (plainQuote(b)) {
            quote = b;
            continue;
        }
        // Tested before the decrement, because `depth` is unsigned and would wrap. In `(a)) {` the
        // second ')' ends the walk here, before the '{'.
        if (b == ')' && depth == 0) return false;
        if (b == '(') ++depth;
        if (b == ')') --depth;
        if (depth > 0) continue;
        if (b == ';') return false;
        if (b == '?') question = true;
        if (b == '{') return true;
        if (b == '=' && next == '>') return true;
        // In `(a)->int` the arrow follows ')' and names a result; in `b->c` it follows a word and
        // is a member access.
        if (b == '-' && next == '>' && !isWordCharBefore(t, i)) return true;
        if (b == ':' && !question && (next == '-' || next == '=')) return true;
        // Both neighbours are asked, so neither colon of `::x` counts: the first has ':' after it,
        // the second ':' before it. A lone ':' has 0 on both sides and passes.
        if (b == ':' && !question && next != ':' && previous != ':') return true;
    }
    return false;
}

// An '=' outside strings and brackets that is no part of "==", "=>", "<=",
// ">=" or "!=".
bool plainAssignmentAhead(std::string_view t) {
    // Signed, so a closer without its opener leaves its count at -1, and the '=' in `) = 1` is
    // refused just like one inside brackets.
    int paren = 0, bracket = 0, brace = 0;
    char quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char b = t[i];
        char next = i + 1 < t.size() ? t[i + 1] : 0;
        char previous = i > 0 ? t[i - 1] : 0;
        if (quote != 0) {
            if (b == quote && previous != '\\') quote = 0;
            continue;
        }
        if (plainQuote(b)) quote = b;
        if (b == '(') ++paren;
        if (b == ')') --paren;
        if (b == '[') ++bracket;
        if (b == ']') --bracket;
        if (b == '{') ++brace;
        if (b == '}') --brace;
        if (b != '=' || paren != 0 || bracket != 0 || brace != 0) continue;
        // Looking back as well as ahead rejects both bytes of `==`. `+=` passes, so `foo += 1`
        // counts as an assignment.
        if (previous == '<' || previous == '=' || previous == '>' || previous == '!') continue;
        if (next != '=' && next != '>') return true;
    }
    return false;
}

// "[...]" (nesting counted), then after blanks a signature tail, or a '('
// whose parens stay open to the end.
bool plainGenericSignature(std::string_view t) {
    if (!t.starts_with('[')) return false;
    size_t depth = 0;
    size_t close = 0;
    while (close < t.size()) {
        if (t[close] == '[') ++depth;
        if (t[close] == ']' && --depth == 0) break;
        ++close;
    }
    if (close == t.size()) return false;
    std::string_view rest = t.substr(close + 1);
    while (!rest.empty() && plainBlank(rest[0])) rest.remove_prefix(1);
    if (plainSignatureTail(rest)) return true;
    // A parameter list that goes on past the text still counts: `[T any](x T,` leaves one paren
    // open, while `[0] + 1` has none.
    if (!rest.starts_with('(')) return false;
    size_t open = 0;
    for (char c : rest) {
        if (c == '(') ++open;
        if (c == ')' && open > 0) --open;
    }
    return open > 0;
}

// Trimmed of blanks, CRs and ';' at both ends, word characters only, at least one.
bool plainSingleWordTail(std::string_view t) {
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';'; };
    while (!t.empty() && trimmed(t.front())) t.remove_prefix(1);
    while (!t.empty() && trimmed(t.back())) t.remove_suffix(1);
    if (t.empty()) return false;
    for (size_t i = 0; i < t.size();) {
        uint8_t length = identifierCharLength(t.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The ASCII word right before `at`, blanks between passed over.
std::string_view plainWordBefore(std::string_view s, size_t at) {
    while (at > 0 && plainBlank(s[at - 1])) --at;
    size_t start = at;
    while (start > 0 && isWordByte(static_cast<uint8_t>(s[start - 1]))) --start;
    // When a word character still ends at `start`, the bytes found are only the end of a longer
    // word, such as `class` in `éclass`, and must not pass for a keyword.
    if (start == at || isWordCharBefore(s, start)) return {};
    return s.substr(start, at - start);
}

bool plainIsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

// The first '(' or '{' of the rest is a '(' right after a word: the name is
// another function's return type or qualifier.
bool plainNamesLaterSignature(std::string_view r) {
    const size_t open = r.find_first_of("({");
    if (open == r.npos || r[open] == '{') return false;
    size_t end = open;
    while (end > 0 && plainBlank(r[end - 1])) --end;
    // For `foo` in `foo *bar(void) {` the rest is `*bar(void) {`, whose '(' follows `bar`. In
    // `foo(x)` the rest starts with its '(', so no word can stand before it.
    return end > 0 && isWordCharBefore(r, end);
}

// Before the rest's first '{', a ')' that closes more than the rest opened.
bool plainClosesBeforeBrace(std::string_view r) {
    int depth = 0;
    for (char c : r.substr(0, r.find('{'))) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) return true;
    }
    return false;
}

// Outside brackets and strings, a word before the first '=', ':' or ','.
bool plainWordBeforeAssignment(std::string_view r) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        char b = r[i];
        if (quote != 0) {
            if (b == quote && r[i - 1] != '\\') quote = 0;
            continue;
        }
        if (plainQuote(b)) {
            quote = b;
            continue;
        }
        if (b == '(' || b == '[' || b == '{') ++depth;
        if (b == ')' || b == ']' || b == '}') --depth;
        // Asked after the counts are updated, so in `[i] = x` the index is passed over and the '='
        // decides: no word stands before it.
        if (depth != 0) continue;
        if (b == '=' || b == ':' || b == ',') return false;
        // `*bar = x` reaches `bar` before its '=', so the assignment is to `bar` and not to the
        // name in front.
        if (identifierCharLength(r.substr(i)) != 0) return true;
    }
    return false;
}

// The rating read plainly: every occurrence scans its whole prefix anew and
// runs the plain tail tests on the whole rest.
// A type's head defines its own name only: after its type word, the first
// of '{', ';', '=' (the head ended) or ':', ',', `extends`, `implements` (a
// base list began) outside brackets decides.
bool plainInherited(std::string_view s, size_t at) {
    // Depth after each byte of the prefix: an opener already has the raised value, its closer the
    // lowered one. A closer with nothing open is ignored, so the '>' of an arrow cannot take the
    // count below 0.
    std::vector<int> depth(at);
    for (size_t i = 0, d = 0; i < at; ++i) {
        const char b = s[i];
        if (b == '(' || b == '[' || b == '<') ++d;
        if ((b == ')' || b == ']' || b == '>') && d > 0) --d;
        depth[i] = static_cast<int>(d);
    }
    auto word = [&](size_t i) {
        size_t end = i;
        while (end < at && isWordByte(static_cast<uint8_t>(s[end]))) ++end;
        return s.substr(i, end - i);
    };
    // Without a type word before the name, `head` stays at `at` and the second loop has nothing to
    // walk. Otherwise it stands behind a whole word, which is what makes reading `s[i - 1]` below
    // valid.
    size_t head = at;
    for (size_t i = 0; i < at; ++i) {
        if (!isWordByte(static_cast<uint8_t>(s[i])) || (i > 0 && isWordByte(static_cast<uint8_t>(s[i - 1])))) continue;
        if (depth[i] == 0 && plainIsOneOf(word(i), {"struct", "class", "interface", "enum", "trait", "type", "union",
                                                    "record"})) {
            head = i + word(i).size();
            break;
        }
    }
    for (size_t i = head; i < at; ++i) {
        if (depth[i] != 0) continue;
        if (isWordByte(static_cast<uint8_t>(s[i])) && !isWordByte(static_cast<uint8_t>(s[i - 1]))) {
            if (word(i) == "extends" || word(i) == "implements") return true;
            continue;
        }
        if (s[i] == '{' || s[i] == ';' || s[i] == '=') return false;
        // A '::' qualifies a name and opens no base list. `class Bar : public foo {` has a single
        // ':' before `foo`, so `foo` is a base there.
        const bool scope = (i + 1 < at && s[i + 1] == ':') || s[i - 1] == ':';
        if ((s[i] == ':' && !scope) || s[i] == ',') return true;
    }
    return false;
}

// A '<' right after a word, after a word that heads type parameters or at
// the start, whose '>' closes before any ';', '{' or '}'.
bool plainOpensTypeArguments(std::string_view s, size_t open) {
    std::string_view kept = s.substr(0, open);
    // Read before the blanks are trimmed, because the missing blank is what tells `vector<int>`
    // from `a < b`.
    const bool glued = !kept.empty() && isWordByte(static_cast<uint8_t>(kept.back()));
    while (!kept.empty() && plainBlank(kept.back())) kept.remove_suffix(1);
    const std::string_view word = plainWordBefore(s, open);
    const bool heads = kept.empty() || plainIsOneOf(word, {"template", "static", "public", "private", "protected",
                                                           "final", "abstract", "synchronized", "native", "default"});
    if (!glued && !heads) return false;
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == ';' || s[i] == '{' || s[i] == '}') return false;
        if (s[i] == '<') ++depth;
        // The '>' of `->` closes nothing, so `F<() -> int>` closes at its last byte.
        if (s[i] == '>' && s[i - 1] != '-' && --depth == 0) return true;
    }
    return false;
}

// `) *T {`: a result type between a signature's parameters and its body.
bool plainResultType(std::string_view s, size_t at, char c) {
    std::string_view before = s.substr(0, at);
    // Peels the marks off the end in whatever order they stand: in `f() []*T {` the text before
    // `T` shrinks to `f()`, which ends with ')'.
    for (;;) {
        if (!before.empty() && (plainBlank(before.back()) || before.back() == '*' || before.back() == '&')) {
            before.remove_suffix(1);
        } else if (before.ends_with("[]")) {
            before.remove_suffix(2);
        } else {
            break;
        }
    }
    return c == '{' && before.ends_with(')');
}

// A '{' after the name, strings passed over whole (a string type argument,
// `Format<"f32"> {`), before any ';' or '=' of no arrow; a string left open
// holds none.
bool plainHeadsTypeBody(std::string_view r) {
    for (size_t i = 0; i < r.size(); ++i) {
        if (plainQuote(r[i])) {
            const size_t close = r.find(r[i], i + 1);
            if (close == r.npos) return false;
            i = close;
        } else if (r[i] == '{') {
            return true;
        } else if (r[i] == ';' || (r[i] == '=' && (i + 1 == r.size() || r[i + 1] != '>'))) {
            return false;
        }
    }
    return false;
}

DefinitionRating plainRate(std::string_view t, std::string_view n) {
    if (n.empty()) return 0;
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
    std::string_view s = t;
    for (std::string_view opener : {"//", "#", "*", "/*", "<!--"}) {
        if (s.starts_with(opener)) return 0;
    }
    DefinitionRating best = 0;
    for (size_t at = s.find(n); at != s.npos; at = s.find(n, at + 1)) {
        // A boundary is asked only on a side where the name itself has a word character: `foo` is
        // not found in `foofoo` or `foo_bar`, but the name `:` may touch a word.
        if (startsWithWordChar(n) && isWordCharBefore(s, at)) continue;
        if (isWordCharBefore(n, n.size()) && startsWithWordChar(s.substr(at + n.size()))) continue;
        std::string_view prefix = s.substr(0, at);
        unsigned words = 0;
        // The counts are unsigned and wrap: a ')' without its opener takes `paren` to 65535, which
        // is neither 0 nor 1 nor 2, so the name rates 0 unless a later '(' brings the count back.
        uint16_t paren = 0, bracket = 0, brace = 0, angle = 0;
        size_t angle_closed = s.npos;
        // Set when the text before the name rules out a definition: a string outside parentheses,
        // or a ',', ';' or '=' at top level. In `x = foo(1)` the '=' taints `foo`.
        bool tainted = false;
        bool in_string = false;
        uint16_t quoted = 0;  // the least paren depth of a string passed inside parentheses, while open
        for (size_t i = 0; i < prefix.size();) {
            char b = prefix[i];
            if ((b == '\'' || b == '"' || b == '`') && paren > 0) {
                // An argument's string, passed whole: `ATTR("x") int name(`.
                size_t end = i + 1;
                while (end < s.size() && s[end] != b) end += s[end] == '\\' ? 2 : 1;
                end = std::min(end + 1, s.size());
                // The string's end is sought in the whole statement and not just in the prefix, so
                // an end past `at` shows that the name lies inside the string.
                if (end > at) {
                    in_string = true;
                    break;
                }
                // In `ATTR("x") int name(` the string is passed at depth 1; the ')' then takes
                // `paren` to 0, below 1, and clears the mark, so `name` can rate. In `(f "x" foo`
                // the mark stays and `foo` is skipped.
                if (quoted == 0 || paren < quoted) quoted = paren;
                i = end;
                continue;
            }
            if (b == '\'' || b == '"' || b == '`') {
                tainted = true;
                break;
            }
            if (uint8_t length = identifierCharLength(prefix.substr(i))) {
                words = std::min(255u, words + 1);
                i += length;
                while ((length = identifierCharLength(prefix.substr(i)))) i += length;
                continue;
            }
            if (b == '(') ++paren;
            if (b == ')' && --paren < quoted) quoted = 0;
            if (b == '[') ++bracket;
            if (b == ']') --bracket;
            if (b == '{') ++brace;
            if (b == '}') --brace;
            // Only the outermost '<' has to prove itself; those nested in it just count. The '<'
            // in `a < foo` fails the test and leaves the depth alone.
            if (b == '<' && (angle > 0 || plainOpensTypeArguments(s, i))) ++angle;
            if (b == '>' && angle > 0 && prefix[i - 1] != '-' && --angle == 0 && paren == 0 && bracket == 0 &&
                brace == 0) {
                // Notes the last '>' that closed type arguments at top level, for `typed` below to
                // compare with the last character before the name.
                angle_closed = i;
            }
            if ((b == ',' || b == ';' || b == '=') && paren == 0 && bracket == 0 && brace == 0 && angle == 0) {
                tainted = true;
            }
            ++i;
        }
        if (!tainted && (in_string || quoted != 0)) continue;
        size_t tail = at + n.size();
        while (tail < s.size() && plainBlank(s[tail])) ++tail;
        if (tail == s.size() || s[tail] == '.') continue;
        char c = s[tail];
        std::string_view r = s.substr(tail);
        std::string_view kept = prefix;
        while (!kept.empty() && plainBlank(kept.back())) kept.remove_suffix(1);
        char p = kept.empty() ? 0 : kept.back();
        const std::string_view before = plainWordBefore(s, at);
        const bool tag = plainIsOneOf(before, {"struct", "union", "enum"});
        DefinitionRating rating = 0;
        if (tainted) {
            rating = 0;
        } else if (words == 1 && bracket == 0 && brace == 0 && angle == 0 && (paren == 1 || paren == 2) &&
                   prefix[0] == '(' && p != '.' && c != ',') {
            rating = tag ? 0 : ((paren == 2 && p == '(') || c == '(' || c == '[' || c == '{') ? 2 : 1;
        } else if (paren == 0 && bracket == 0 && brace == 0 && angle == 0) {
            std::string_view first_brace_and_before = r.substr(0, r.find('{'));
            // On an empty prefix this wraps to the largest `size_t`. It is used only after `p` has
            // matched a real character, and `p` is 0 when the prefix is empty.
            const size_t pk = kept.size() - 1;  // where p stands
            // A name after `A::` or `A<T>::`, or after a '>' with some '<' before it, may still
            // head a function. `::foo(` has nothing before its colons and `a->foo(` is a member
            // access, so neither is qualified.
            const bool qualified = c == '(' &&
                                   ((p == ':' && pk >= 2 && kept[pk - 1] == ':' &&
                                     (isWordCharBefore(kept, pk - 1) || kept[pk - 2] == '>')) ||
                                    (p == '>' && pk >= 1 && kept[pk - 1] != '-' && kept[pk - 1] != '=' &&
                                     kept.substr(0, pk).find('<') != kept.npos));
            // `foo *bar(void) {` defines `bar`, not `foo`. The listed words are exempt, because in
            // `class foo : Bar(x) {` the later paren belongs to a base.
            const bool return_type = c != '(' && c != '=' && c != '{' &&
                                     !plainIsOneOf(before, {"class", "interface", "trait", "type"}) &&
                                     plainNamesLaterSignature(r);
            // In `std::vector<int> foo(` the '>' at 15 is both the last character before the name
            // and the last closer noted, so a type stands there. In `a > foo(x) {` no closer was
            // noted, and the next branch gives 0.
            const bool typed = p == '>' && pk == angle_closed;
            if (!qualified && !typed && (p == '.' || p == '<' || p == '>' || p == '@')) {
                rating = 0;
            } else if (!qualified && p == ':') {
                std::string_view unblanked = kept;
                std::string_view rt = r;
                while (!rt.empty() && (plainBlank(rt.back()) || rt.back() == '\r')) rt.remove_suffix(1);
                // The Forth form `: foo dup * ;`: nothing but one colon before the name and a ';'
                // at the end.
                bool only_colon = std::ranges::count_if(unblanked, [&](char x) { return !plainBlank(x); }) == 1;
                rating = only_colon && rt.ends_with(';') ? 3 : 0;
            } else if ((p == ')' && c == '{') || plainResultType(s, at, c)) {
                rating = 0;
            } else if (c == '=') {
                rating = words >= 1 ? 3 : 1;
            } else if (c == '{') {
                rating = 3;
            } else if (c == ':' && r.size() > 1 && r[1] == ':') {
                rating = 0;
            } else if (plainIsOneOf(before, {"class", "interface", "trait", "type", "record"}) && plainHeadsTypeBody(r)) {
                rating = 3;
            } else if (!return_type && r.find('{') != r.npos &&
                       first_brace_and_before.find_first_of("=,;\"'`") == r.npos && !plainClosesBeforeBrace(r)) {
                rating = 3;
            } else if (c == '(' || c == '<') {
                rating = !return_type && plainSignatureTail(r) ? 3 : 0;
            } else if (c == ':') {
                if (r.size() > 1 && r[1] == ':') {
                    rating = 0;
                } else {
                    std::string_view v = r.substr(1);
                    auto trim = [](char x) { return x == ' ' || x == '\t' || x == '\r' || x == ';'; };
                    while (!v.empty() && trim(v.front())) v.remove_prefix(1);
                    while (!v.empty() && trim(v.back())) v.remove_suffix(1);
                    // `foo:` alone rates 3, `foo: int = 1` rates 2 and `foo: int` rates 1.
                    rating = v.empty() ? 3 : v.find('=') != v.npos ? 2 : 1;
                }
            } else if (tag) {
                rating = 0;
            } else if (c == '[' && words >= 1 && plainGenericSignature(r)) {
                rating = 3;
            } else if ((before == "var" || !plainWordBeforeAssignment(r)) && plainAssignmentAhead(r)) {
                rating = 3;
            } else if (plainSingleWordTail(r)) {
                rating = 1;
            }
        }
        // Applied after the branches, because they look mainly at the name's near surroundings: in
        // `class Bar : public foo {` the '{' rule has given `foo` a 3, which is taken back here.
        if (rating != 0 && plainInherited(s, at)) rating = 0;
        best = std::max(best, rating);
    }
    return best;
}

// Both readings are held to the same number, so a mistake they share shows up here; the generated
// test can only find a difference between them.
TEST(DefinitionRating, RatingsOfTheLexicalForms) {
    struct Case {
        std::string_view statement;
        DefinitionRating rating;
    };
    const Case cases[] = {
        {"fn foo(x) {", 3},
        {"def foo(a, b):", 3},
        {"const foo = 1", 3},
        {"foo = 1", 1},
        {"foo: int = 1", 2},
        {"foo: int", 1},
        {"x = foo(1)", 0},
        {"foo(1, 2)", 0},
        {"return foo", 0},
        {"obj.foo = 1", 0},
        {"(defn foo [x]", 2},
        {"// fn foo()", 0},
        {": foo dup * ;", 3},
        {"  \t# foo = 1", 0},
        {"<!-- foo = 1", 0},
        {"foo.bar = 1", 0},
        {"foo::bar()", 0},
        {"type foo struct {", 3},
        {"func (r *T) foo() error {", 3},
        {"class foo(Base):", 3},
        {"let foo: Vec<u8> = v;", 2},
        {"foo", 0},
        {"let foo;", 0},
        {"let foo int;", 1},
        {"var foo int", 1},
        {"fn foo[T](x: T) {", 3},
        {"func foo[T any](x T) int {", 3},
        {"x.foo(y) // call", 0},
        {"@foo", 0},
        {"foofoo = 1", 0},
        {"foo_bar = 1", 0},
        {"(foo)", 0},
        {"(def foo)", 1},
        {"(defn (foo x)", 2},
        {"int foo() const;", 0},
        {"int foo(int a);", 0},
        {"export function foo(a) {", 3},
        {"`foo` = 1", 0},
        {"é_foo = 1", 0},      // a Unicode word character before the name
        {"€foo = 1", 1},       // a symbol before it is no word character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rateDefinition(c.statement, "foo"), c.rating) << c.statement;
        EXPECT_EQ(plainRate(c.statement, "foo"), c.rating) << c.statement;
    }
    EXPECT_EQ(rateDefinition("foo = 1", ""), 0);
}

// What C-like code writes around a name: a return type or a qualifier before
// it, a member access or a statement end after its arguments, a declaration
// of another name after it.
TEST(DefinitionRating, CLikeDeclarationsAndCalls) {
    struct Case {
        std::string_view statement;
        DefinitionRating rating;
        // In the cases below this is true only where a parameter list follows the name and the
        // rating is 3. `class foo(Base):` also rates 3 but expects false.
        bool signature;
    };
    const Case cases[] = {
        {"int foo(int a) {", 3, true},
        {"static struct page *foo(gfp_t gfp)\n{\n", 3, true},
        {"int A::foo(int a) {", 3, true},
        {"A<T>::foo() {", 3, true},
        {"std::vector<int> foo(int a) {", 3, true},
        {"Result<T> foo() const {", 3, true},
        {"auto foo(int a) -> int {", 3, true},
        {"class foo(Base):", 3, false},
        {"struct foo {", 3, false},
        {"::foo(x) {", 0, false},
        {"a->foo(x) {", 0, false},
        {"a > foo(x) {", 0, false},
        {"foo(a, b->c) {", 3, true},
        {"foo(a), b->c;", 0, false},
        {"foo(a); do {", 0, false},
        {"foo(a)) {", 0, false},
        {"foo *bar(void) {", 0, false},
        {"foo Bar::baz(x) {", 0, false},
        {"class foo : Bar(x) {", 3, false},
        {"foo x) {", 0, false},
        {"struct foo *x = y;", 0, false},
        {"struct foo x;", 0, false},
        {"(struct foo *)x", 0, false},
        {"foo bar = x;", 0, false},
        {"foo *bar = x;", 0, false},
        {"foo[i] = x;", 3, false},
        {"foo, bar = 1, 2", 3, false},
        {"foo += 1", 3, false},
        {"var foo int = 1", 3, false},
        {"foo bar;", 1, false},
        {"return foo(x) ? a : b;", 0, false},
        {"foo::atomic<int> n{0};", 0, false},
        {"impl foo::Display for Bar {", 0, false},
        {"foo(x): Int? {", 3, true},
    };
    for (const Case& c : cases) {
        const DefinitionShape shape = rateDefinitionShape(c.statement, "foo");
        EXPECT_EQ(shape.rating, c.rating) << c.statement;
        EXPECT_EQ(shape.signature, c.signature) << c.statement;
        EXPECT_EQ(plainRate(c.statement, "foo"), c.rating) << c.statement;
    }
}

// Asks the production tail tests directly, so a failure names the rule at fault and not just a
// wrong rating.
TEST(DefinitionRating, TailTests) {
    EXPECT_TRUE(hasSignatureTail("(a) -> int"));
    EXPECT_TRUE(hasSignatureTail("(a)->int"));  // a return arrow written close
    EXPECT_FALSE(hasSignatureTail("(a) + b->c"));
    EXPECT_FALSE(hasSignatureTail("(a) ? b : c"));
    EXPECT_FALSE(hasSignatureTail("(a) ?: c"));
    EXPECT_TRUE(hasSignatureTail("(a): Int? {"));
    EXPECT_FALSE(hasSignatureTail("(a); {"));
    EXPECT_FALSE(hasSignatureTail("(a)) {"));
    EXPECT_TRUE(hasSignatureTail(":"));
    EXPECT_FALSE(hasSignatureTail("::x"));
    EXPECT_FALSE(hasSignatureTail("(a: int)"));
    EXPECT_TRUE(hasSignatureTail("(a) :"));
    // The '{' stands in a string inside the parens, so it opens no body.
    EXPECT_FALSE(hasSignatureTail("(\"{\")"));
    EXPECT_TRUE(hasAssignmentAhead("= 1"));
    EXPECT_FALSE(hasAssignmentAhead("== 1"));
    EXPECT_TRUE(hasAssignmentAhead("int = 1"));
    EXPECT_FALSE(hasAssignmentAhead("x <= 1"));
    EXPECT_FALSE(hasAssignmentAhead("(a = 1)"));
    EXPECT_FALSE(hasAssignmentAhead("x \"=\" y"));
    EXPECT_TRUE(isGenericSignature("[T](x) {"));
    EXPECT_TRUE(isGenericSignature("[T any](x T,"));
    EXPECT_FALSE(isGenericSignature("[0] + 1"));
    EXPECT_TRUE(isSingleWordTail(" int; "));
    EXPECT_FALSE(isSingleWordTail("int x"));
    EXPECT_FALSE(isSingleWordTail(" ; "));
}

// Statements from pieces that reach every rule; the carried scan must give
// the plain ratings, and the tail tests the plain answers on every tail.
TEST(DefinitionRating, AgreesWithThePlainRatingOnGeneratedStatements) {
    // `foo` and the blank are repeated so that names occur often and apart from other words. The
    // lone `\xc3` is a UTF-8 lead byte that may lack its second byte, which brings malformed text
    // into the scans.
    const std::array<std::string_view, 44> pieces = {
        "foo", "foo", "foo", "bar", "fn", "def", "x", "9", " ", " ", "\t", "(", ")", "[", "]", "{", "}", "=",
        "==", "=>", "->", ":", "::", ";", ",", ".", "<", ">", "@", "'s'", "\"t\"", "`u`", "\\", "é", "\xc3",
        "\r", "!", "*", "//", "_", "struct ", "class ", "var ", "?"};
    // A fixed seed gives the engine the same sequence on each run, so a failing statement can be
    // met again.
    std::mt19937 random(5104);
    for (int round = 0; round < 20000; ++round) {
        std::string statement;
        int length = std::uniform_int_distribution<int>(0, 14)(random);
        for (int i = 0; i < length; ++i) {
            statement += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        }
        // `:` and `(foo` start with no word character and so skip the boundary test before them.
        // `\xa9` is the second byte of `é` in UTF-8, so it is found in the middle of that
        // character.
        for (std::string_view name : {"foo", "x", ":", "(foo", "é", "\xa9"}) {
            ASSERT_EQ(rateDefinition(statement, name), plainRate(statement, name))
                << "statement [" << statement << "] name [" << name << "]";
        }
        // Tails start at each byte, even inside `é` or a string, and the last one is empty.
        for (size_t from = 0; from <= statement.size(); ++from) {
            std::string_view tail = std::string_view(statement).substr(from);
            ASSERT_EQ(hasSignatureTail(tail), plainSignatureTail(tail)) << "[" << tail << "]";
            ASSERT_EQ(hasAssignmentAhead(tail), plainAssignmentAhead(tail)) << "[" << tail << "]";
            ASSERT_EQ(isGenericSignature(tail), plainGenericSignature(tail)) << "[" << tail << "]";
            ASSERT_EQ(isSingleWordTail(tail), plainSingleWordTail(tail)) << "[" << tail << "]";
        }
    }
}

// Only the production rating runs here. The plain one scans the prefix anew for each occurrence,
// and two in each 16-byte piece of 3 MiB would make 393216 such scans.
TEST(DefinitionRating, LongLinesWithManyOccurrences) {
    // A one-line bundle: the occurrences sit inside braces, so none rates, and
    // each is reached by carrying the prefix scan forward.
    std::string bundle = "(function(){";
    while (bundle.size() < 3 * 1024 * 1024) bundle += "a.foo(b)+foo(c)*";
    bundle += "})()";
    EXPECT_EQ(rateDefinition(bundle, "foo"), 0);
    bundle += " foo";
    // The first `foo` stands between `var` and '=', which gives 3 whatever the later ones rate.
    EXPECT_EQ(rateDefinition("var foo = " + bundle, "foo"), 3);

    // Untainted occurrences at the top level: every tail is asked whether an
    // assignment or a signature follows, and the walk is shared among them.
    std::string words;
    std::string calls;
    while (words.size() < 1024 * 1024) {
        words += "foo bar ";
        calls += "foo(x) ";
    }
    EXPECT_EQ(rateDefinition(words, "foo"), 1);  // the last: a single word after it
    EXPECT_EQ(rateDefinition(calls, "foo"), 0);
    EXPECT_EQ(rateDefinition(words + "foo = 1", "foo"), 3);  // `foo bar = 1` assigns bar
    // The added brace gives the last call the rest `(x) {`, which is a signature.
    EXPECT_EQ(rateDefinition(calls + "{", "foo"), 3);
}

}  // namespace
}  // namespace prask
