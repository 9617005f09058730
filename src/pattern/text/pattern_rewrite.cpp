/*
 * Turns a PCRE2 pattern into looser text for the own engine: assertions are dropped, possessive
 * and atomic forms become plain ones, and references are replaced by the body of their group.
 * scanPatternGroups comes first, because references are resolved through the group table and its
 * offsets into the pattern. rewriteText then walks the text and recurses for groups and
 * references, appending to one shared output. A construct it cannot carry over ends the rewrite
 * with Error::Bail, and the output is then only partly written. Separate helpers escape literals,
 * collect literal runs and detect classes that depend on Unicode.
 */
#include "pattern/text/pattern_rewrite.h"

#include <new>

#include "common/bytes.h"
#include "pattern/text/source_readers.h"

namespace prask {
namespace {

constexpr std::string_view kMetaBytes = ".^$*+?()[\\]{|}";
constexpr size_t kMaxGroups = 32;

bool isAsciiAlnum(uint8_t b) { return isAsciiAlpha(b) || isAsciiDigit(b); }

// Reads decimal digits at p into a u32; nothing when there are none or the
// number does not fit.
std::optional<uint32_t> readNumber(std::string_view text, size_t& p) {
    size_t start = p;
    uint64_t value = 0;
    while (p < text.size() && isAsciiDigit(byteAt(text, p))) {
        value = value * 10 + (byteAt(text, p) - '0');
        // Tested after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot wrap. "4294967296" fails on its last digit.
        if (value > UINT32_MAX) return std::nullopt;
        ++p;
    }
    if (p == start) return std::nullopt;
    return static_cast<uint32_t>(value);
}

Error put(PatternRewrite& rewrite, std::string_view bytes) {
    // The size is tested before appending, so a refused piece leaves the output as it was. This
    // also bounds the growth from references, which copy whole group bodies.
    if (rewrite.output.size() + bytes.size() > kRewriteLimit) return Error::Bail;
    rewrite.output.append(bytes);
    return Error::None;
}

// The end of a bracket class at p, checking every escape in it against what
// the own engine reads the same way as PCRE2. Besides the escapes, classes
// nested in classes and the set operators "&&", "--" and "~~" mean something
// else to the own engine than to PCRE2 (which reads them as plain members), so
// they bail too.
Result<size_t> examineClass(std::string_view text, size_t p) {
    size_t q = p + 1;
    // A ']' right after "[" or "[^" is a member and does not close the class: in "[]a]" the scan
    // steps over index 1 and returns 4, one past the last bracket.
    if (q < text.size() && text[q] == '^') ++q;
    if (q < text.size() && text[q] == ']') ++q;
    while (q < text.size()) {
        uint8_t c = byteAt(text, q);
        if (c == ']') return q + 1;
        if (c == '\\') {
            // A backslash with nothing after it leaves the loop and bails like an unterminated
            // class.
            if (q + 1 >= text.size()) break;
            uint8_t e = byteAt(text, q + 1);
            if (std::string_view("DSWadfnrstw").find(static_cast<char>(e)) != std::string_view::npos) {
                q += 2;
            } else if (e == 'p' || e == 'P') {
                if (q + 2 < text.size() && text[q + 2] == '{') {
                    size_t close = text.find('}', q + 3);
                    if (close == std::string_view::npos || close == q + 3) return fail(Error::Bail);
                    q = close + 1;
                } else if (q + 2 < text.size() && isAsciiAlpha(byteAt(text, q + 2))) {
                    q += 3;
                } else {
                    return fail(Error::Bail);
                }
            } else if (e == 'x') {
                std::optional<size_t> end = scanHexEscape(text, q + 2);
                if (!end) return fail(Error::Bail);
                q = *end;
            } else if (isAsciiAlnum(e)) {
                // Other letters and digits after a backslash bail, for example "\b" or an octal
                // escape; escaped punctuation passes below.
                return fail(Error::Bail);
            } else {
                q += 2;
            }
            continue;
        }
        // This has to come before the test for '[', which would otherwise bail on the opening
        // bracket of "[:alpha:]".
        if (std::optional<size_t> posix = skipPosixClass(text, q)) {
            q = *posix;
            continue;
        }
        uint8_t next = q + 1 < text.size() ? byteAt(text, q + 1) : 0;
        // Only a doubled character bails: "[a-z]" passes because 'z' follows the '-', while
        // "[+--]" bails although PCRE2 reads a range there.
        if (c == '[' || ((c == '&' || c == '-' || c == '~') && next == c)) return fail(Error::Bail);
        ++q;
    }
    return fail(Error::Bail);
}

// Copies a quantifier character and a lazy '?' after it; a possessive '+' is
// dropped (greedy matches at least what possessive does).
Error copyQuantifierEnd(PatternRewrite& rewrite, std::string_view text, size_t& p) {
    // p stands on the last character of the quantifier, which is '}' for a counted one, so "a{2}?"
    // and "a*?" both keep their '?'.
    if (Error e = put(rewrite, text.substr(p, 1)); e != Error::None) return e;
    ++p;
    if (p < text.size() && text[p] == '?') {
        if (Error e = put(rewrite, "?"); e != Error::None) return e;
        ++p;
    } else if (p < text.size() && text[p] == '+') {
        // Stepping over the '+' matters: left in place, rewriteText would copy it as one more
        // quantifier.
        ++p;
    }
    return Error::None;
}

// Declared early because groups and references call back into it. base is the offset of text[0] in
// the whole pattern, so that positions in a nested body can be compared with the group table.
Error rewriteText(PatternRewrite& rewrite, std::string_view text, uint64_t base);

// "(" or "(?:" + rewritten body + ")".
Error rewriteGroupBody(PatternRewrite& rewrite, std::string_view open, std::string_view text, size_t body_start,
                       size_t close, uint64_t base) {
    if (Error e = put(rewrite, open); e != Error::None) return e;
    // For "(a(b))" the outer body is "a(b)" with base 1. The inner body starts at index 2 of that
    // text, so its base is 3, where 'b' stands in the pattern.
    if (Error e = rewriteText(rewrite, text.substr(body_start, close - body_start), base + body_start);
        e != Error::None) {
        return e;
    }
    return put(rewrite, ")");
}

// The group at p ('('), whose ')' is at close.
Error rewriteGroup(PatternRewrite& rewrite, std::string_view text, size_t p, size_t close, uint64_t base,
                   size_t& next) {
    next = close + 1;
    if (text[p + 1] != '?' || close == p + 1) return rewriteGroupBody(rewrite, "(", text, p + 1, close, base);
    if (close == p + 2) return Error::Bail;  // "(?)"
    char kind = text[p + 2];
    char after = p + 3 < close ? text[p + 3] : '\0';
    if (kind == '=' || kind == '!' || (kind == '<' && (after == '=' || after == '!'))) {
        // The quantifier goes with the lookaround, or it would bind to what stands before:
        // "a(?=b)*c" becomes "ac", not "a*c". The body is not examined, so constructs that bail
        // elsewhere are accepted in it.
        next = skipQuantifier(text, close + 1);  // lookaround: dropped
        return Error::None;
    }
    if (kind == '#') {
        // A comment ends at the first ')' whatever it contains, as in scanPatternGroups. A
        // quantifier after it is kept and applies to the item before: "a(?#x)*" becomes "a*".
        size_t end = text.find(')', p + 3);
        next = end + 1;
        return Error::None;
    }
    // An atomic group becomes an ordinary non-capturing one, which may backtrack and so matches at
    // least as much.
    if (kind == ':' || kind == '>') return rewriteGroupBody(rewrite, "(?:", text, p + 3, close, base);
    if (kind == '\'') {
        size_t name_end = text.find('\'', p + 3);
        // A quote found past the closing parenthesis belongs to later text, not to this name.
        if (name_end == std::string_view::npos || name_end > close) return Error::Bail;
        return rewriteGroupBody(rewrite, "(", text, name_end + 1, close, base);
    }
    // Zero can stand for "no name here" because a real name starts at index 3 or later. "(?<x>ab)"
    // and "(?P<x>ab)" both become "(ab)".
    size_t name_at = kind == '<' ? p + 3 : kind == 'P' && after == '<' ? p + 4 : 0;
    if (name_at != 0) {
        size_t name_end = text.find('>', name_at);
        if (name_end == std::string_view::npos || name_end > close) return Error::Bail;
        return rewriteGroupBody(rewrite, "(", text, name_end + 1, close, base);
    }
    if (kind == 'P' && after == '=') return inlineNamedGroup(rewrite, text.substr(p + 4, close - (p + 4)));
    return Error::Bail;  // inline options, conditionals, recursion, callouts, ...
}

// "\g" forms at p ('\\'): "\gN", "\g{N}", "\g{-N}", "\g{name}".
Error rewriteGroupReference(PatternRewrite& rewrite, std::string_view text, size_t p, uint64_t base, size_t& next) {
    size_t q = p + 2;
    if (q < text.size() && isAsciiDigit(byteAt(text, q))) {
        std::optional<uint32_t> n = readNumber(text, q);
        next = q;
        return n ? inlineGroup(rewrite, *n) : Error::Bail;
    }
    // Without a digit only the braced form is taken, so "\g<name>" and "\g-1" bail.
    if (q >= text.size() || text[q] != '{') return Error::Bail;
    size_t close = text.find('}', q + 1);
    if (close == std::string_view::npos || close == q + 1) return Error::Bail;
    next = close + 1;
    std::string_view inside = text.substr(q + 1, close - q - 1);
    if (inside[0] == '-') {
        size_t at = 1;
        std::optional<uint32_t> n = readNumber(inside, at);
        // The number must fill the braces: "\g{-1x}" bails instead of being read as -1.
        if (!n || at != inside.size()) return Error::Bail;
        // Relative to the groups opened before this reference.
        uint64_t brace = base + q;
        uint32_t before = 0;
        for (const GroupSpan& group : rewrite.table.groups) {
            if (group.open < brace) ++before;
        }
        // This range check also keeps the subtraction below from wrapping.
        if (*n < 1 || *n > before) return Error::Bail;
        return inlineGroup(rewrite, before - *n + 1);
    }
    if (isAsciiDigit(byteAt(inside, 0))) {
        size_t at = 0;
        std::optional<uint32_t> n = readNumber(inside, at);
        if (!n || at != inside.size()) return Error::Bail;
        return inlineGroup(rewrite, *n);
    }
    return inlineNamedGroup(rewrite, inside);
}

// "\k<name>", "\k'name'", "\k{name}".
Error rewriteNamedReference(PatternRewrite& rewrite, std::string_view text, size_t p, size_t& next) {
    size_t q = p + 2;
    if (q >= text.size()) return Error::Bail;
    char open = text[q];
    char close_char = open == '<' ? '>' : open == '\'' ? '\'' : open == '{' ? '}' : '\0';
    if (close_char == '\0') return Error::Bail;
    size_t close = text.find(close_char, q + 1);
    if (close == std::string_view::npos) return Error::Bail;
    next = close + 1;
    return inlineNamedGroup(rewrite, text.substr(q + 1, close - q - 1));
}

Error rewriteEscape(PatternRewrite& rewrite, std::string_view text, size_t p, uint64_t base, size_t& next) {
    if (p + 1 >= text.size()) return Error::Bail;
    uint8_t e = byteAt(text, p + 1);
    // Right for two-byte escapes; the longer forms below overwrite it.
    next = p + 2;
    // Must precede the digit case, where readNumber would drop the leading zero and take "\012"
    // for a reference to group 12.
    if (e == '0') return Error::Bail;
    // All following digits belong to the number, so "\12" means group 12 and bails when the table
    // has fewer groups.
    if (isAsciiDigit(e)) {
        size_t q = p + 1;
        std::optional<uint32_t> n = readNumber(text, q);
        next = q;
        return n ? inlineGroup(rewrite, *n) : Error::Bail;
    }
    // The backslash is dropped because the own engine reads "\<" and "\>" as word assertions,
    // while PCRE2 reads them as the plain characters.
    if (e == '<' || e == '>') return put(rewrite, text.substr(p + 1, 1));
    if (std::string_view("ABGZbz").find(static_cast<char>(e)) != std::string_view::npos) {
        // These match no text, so they are dropped together with a quantifier after them, which
        // would otherwise repeat the previous item.
        next = skipQuantifier(text, p + 2);
        return Error::None;
    }
    if (std::string_view("DSWadfnrstw").find(static_cast<char>(e)) != std::string_view::npos) {
        return put(rewrite, text.substr(p, 2));
    }
    if (e == 'p' || e == 'P') {
        if (p + 2 < text.size() && text[p + 2] == '{') {
            size_t close = text.find('}', p + 3);
            if (close == std::string_view::npos || close == p + 3) return Error::Bail;
            next = close + 1;
            return put(rewrite, text.substr(p, next - p));
        }
        if (p + 2 < text.size() && isAsciiAlpha(byteAt(text, p + 2))) {
            next = p + 3;
            return put(rewrite, text.substr(p, 3));
        }
        return Error::Bail;
    }
    if (e == 'g') return rewriteGroupReference(rewrite, text, p, base, next);
    if (e == 'k') return rewriteNamedReference(rewrite, text, p, next);
    if (e == 'x') {
        std::optional<size_t> end = scanHexEscape(text, p + 2);
        if (!end) return Error::Bail;
        next = *end;
        return put(rewrite, text.substr(p, next - p));
    }
    if (isAsciiAlpha(e)) return Error::Bail;  // \e \h \v \R \X \Q \E \N \c \K ...
    // Escaped punctuation keeps its backslash. For an escaped multi-byte character this copies the
    // first byte, and the main loop copies the rest unchanged.
    return put(rewrite, text.substr(p, 2));
}

Error rewriteText(PatternRewrite& rewrite, std::string_view text, uint64_t base) {
    size_t p = 0;
    while (p < text.size()) {
        char c = text[p];
        Error error = Error::None;
        switch (c) {
            case '^':
            case '$':
                // Dropping the anchor alone would leave its quantifier to bind to the item before
                // it.
                p = skipQuantifier(text, p + 1);
                break;
            case '*':
            case '+':
            case '?':
                error = copyQuantifierEnd(rewrite, text, p);
                break;
            case '{': {
                // "{,m}" is a quantifier to the own engine but plain text to
                // older PCRE2: the two would disagree.
                if (p + 1 < text.size() && text[p + 1] == ',') return Error::Bail;
                if (classifyQuantifier(text, p).kind == QuantifierKind::None) {
                    error = put(rewrite, "{");  // a literal brace; so is any '}' met alone
                    ++p;
                    break;
                }
                // A counted repetition up to its '}', whose '+' after it is
                // possessive; after a literal '}' a '+' repeats the brace.
                size_t close = text.find('}', p);
                // In "a{2,3}+b" this writes "{2,3" and leaves p on '}'; copyQuantifierEnd writes
                // the brace and skips the '+', giving "a{2,3}b".
                error = put(rewrite, text.substr(p, close - p));
                p = close;
                if (error == Error::None) error = copyQuantifierEnd(rewrite, text, p);
                break;
            }
            case '[': {
                Result<size_t> end = examineClass(text, p);
                if (!end) return end.error();
                error = put(rewrite, text.substr(p, *end - p));
                p = *end;
                break;
            }
            case '(': {
                std::optional<size_t> close = findGroupClose(text, p);
                if (!close) return Error::Bail;
                // p is passed twice: by value as the start of the group and by reference as the
                // place to resume, so setting next does not disturb the callee's own p.
                error = rewriteGroup(rewrite, text, p, *close, base, p);
                break;
            }
            case '\\':
                error = rewriteEscape(rewrite, text, p, base, p);
                break;
            default:
                error = put(rewrite, text.substr(p, 1));
                ++p;
                break;
        }
        if (error != Error::None) return error;
    }
    return Error::None;
}

// Replaces a reference by what its group can match, not by what it did match: "(a|b)\1" becomes
// "(a|b)(?:a|b)", which also accepts "ab".
Error inlineGroupUnchecked(PatternRewrite& rewrite, uint32_t n) {
    if (n == 0 || n > rewrite.table.groups.size()) return Error::Bail;
    // open_refs is the stack of groups being expanded, and at most four may be open at once.
    if (rewrite.open_count > 3) return Error::Bail;
    for (size_t i = 0; i < rewrite.open_count; ++i) {
        // A body that leads back to its own group, directly or through others, has no finite
        // expansion.
        if (rewrite.open_refs[i] == n) return Error::Bail;  // refers to itself
    }
    rewrite.open_refs[rewrite.open_count++] = n;
    const GroupSpan& group = rewrite.table.groups[n - 1];
    std::string_view body = rewrite.pattern.substr(group.body_start, group.body_end - group.body_start);
    // The wrapper holds the alternatives of the body together and lets a quantifier after the
    // reference apply to all of it.
    Error error = put(rewrite, "(?:");
    if (error == Error::None) error = rewriteText(rewrite, body, group.body_start);
    if (error == Error::None) error = put(rewrite, ")");
    --rewrite.open_count;
    return error;
}

// Appending to the output can throw, so the public entry points run through here and report
// exhaustion as an Error.
template <typename Step>
Error catchOutOfMemory(Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace

Result<std::string> escapeRegexLiteral(std::string_view text) {
    try {
        std::string out;
        // Leaves room for about one escape per eight bytes; a text with more makes the string
        // grow. "a.b" reserves 3 + 0 + 1 = 4 bytes, just enough for "a\.b".
        out.reserve(text.size() + text.size() / 8 + 1);
        for (char c : text) {
            if (kMetaBytes.find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
        out.shrink_to_fit();
        return out;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

void LiteralRunCollector::endRun() {
    // The comparison is strict, so the earlier of two equally long runs stays. The last run of a
    // pattern counts only once this has been called for it.
    if (current.size() > best.size()) best = current;
    current.clear();
}

size_t collectLiteralByte(LiteralRunCollector& collector, uint8_t c, std::string_view text, size_t p) {
    // p is the position after the byte c, where its quantifier would stand; the caller goes on
    // from the returned end.
    Quantifier quantifier = classifyQuantifier(text, p);
    if (c >= 0x80 || quantifier.kind == QuantifierKind::Optional) {
        // The byte may be absent from a match, or is not ASCII, so it joins no run and the text on
        // either side of it is not joined.
        collector.endRun();
    } else {
        collector.current += static_cast<char>(c);
        // A repeated byte still belongs to the run before it, but what follows need not be
        // adjacent to that first copy, so a new run starts.
        if (quantifier.kind == QuantifierKind::AtLeastOnce) collector.endRun();
    }
    return quantifier.end;
}

std::optional<GroupTable> scanPatternGroups(std::string_view pattern) {
    GroupTable table;
    std::vector<int> open;  // group index, or -1 for a non-capturing group
    auto openCapture = [&](size_t at, size_t body_start, std::optional<std::string_view> name) {
        // body_end is provisional until the matching ')' is met. Groups are numbered by their
        // opening parenthesis, so the table size after the push is the number of this group.
        table.groups.push_back({at, body_start, body_start});
        if (name) table.names.push_back({*name, static_cast<uint32_t>(table.groups.size())});
        open.push_back(static_cast<int>(table.groups.size() - 1));
    };
    size_t p = 0;
    while (p < pattern.size()) {
        char c = pattern[p];
        if (c == '\\') {
            // Skips the escaped byte too, so "\(" opens nothing. After a final backslash p passes
            // the end, which just stops the loop.
            p += 2;
            continue;
        }
        if (c == '[') {
            std::optional<size_t> end = skipBracketClass(pattern, p);
            // An unterminated class stops the scan: groups still open then cause failure below,
            // otherwise the table found so far is returned.
            if (!end) break;
            p = *end;
            continue;
        }
        if (c == ')') {
            if (open.empty()) return std::nullopt;
            if (open.back() >= 0) table.groups[open.back()].body_end = p;
            open.pop_back();
            ++p;
            continue;
        }
        if (c != '(') {
            ++p;
            continue;
        }
        char next = p + 1 < pattern.size() ? pattern[p + 1] : '\0';
        char kind = p + 2 < pattern.size() ? pattern[p + 2] : '\0';
        char after = p + 3 < pattern.size() ? pattern[p + 3] : '\0';
        if (next == '*') return std::nullopt;  // verbs such as (*ACCEPT) change what matches
        if (next != '?') {
            openCapture(p, p + 1, std::nullopt);
            ++p;
        } else if (kind == ':' || kind == '=' || kind == '!' || kind == '>') {
            // Groups without a number still go on the stack so that their ')' pairs up. Captures
            // inside a lookaround are numbered as usual, although rewriteGroup drops the
            // lookaround itself.
            open.push_back(-1);
            p += 3;
        } else if (kind == '<' && (after == '=' || after == '!')) {
            open.push_back(-1);
            p += 4;
        } else if (kind == '#' || (kind == 'P' && after == '=')) {
            // These have no body to track, so nothing is pushed and the scan resumes after the
            // first ')'.
            size_t end = pattern.find(')', p + 3);
            if (end == std::string_view::npos) return std::nullopt;
            p = end + 1;
        } else if (kind == '\'' || kind == '<' || (kind == 'P' && after == '<')) {
            size_t name_at = kind == 'P' ? p + 4 : p + 3;
            size_t name_end = pattern.find(kind == '\'' ? '\'' : '>', name_at);
            if (name_end == std::string_view::npos) return std::nullopt;
            openCapture(p, name_end + 1, pattern.substr(name_at, name_end - name_at));
            p = name_end + 1;
        } else {
            // Covers forms such as "(?|", which would break the simple numbering by opening order.
            return std::nullopt;
        }
        // Tested after each opening: the 33rd capture fails, and so does nesting 33 deep.
        if (table.groups.size() > kMaxGroups || open.size() > kMaxGroups) return std::nullopt;
    }
    if (!open.empty()) return std::nullopt;
    return table;
}

Error rewritePatternText(PatternRewrite& rewrite, std::string_view text, uint64_t base) {
    return catchOutOfMemory([&] { return rewriteText(rewrite, text, base); });
}

Error inlineGroup(PatternRewrite& rewrite, uint32_t n) {
    return catchOutOfMemory([&] { return inlineGroupUnchecked(rewrite, n); });
}

Error inlineNamedGroup(PatternRewrite& rewrite, std::string_view name) {
    // The first entry with the name wins when a name occurs twice; an unknown name bails.
    for (const GroupName& entry : rewrite.table.names) {
        if (entry.name == name) return inlineGroup(rewrite, entry.number);
    }
    return Error::Bail;
}

bool usesUnicodeDependentClasses(std::string_view pattern) {
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '\\' && p + 1 < pattern.size()) {
            if (std::string_view("wWdDsSpP").find(pattern[p + 1]) != std::string_view::npos) return true;
            // Skipping the escaped character keeps an escaped backslash followed by a plain 'w'
            // from being taken for "\w".
            ++p;
        } else if (skipPosixClass(pattern, p)) {
            return true;
        }
    }
    return false;
}

}  // namespace prask
