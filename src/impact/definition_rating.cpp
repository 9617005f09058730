#include "impact/definition_rating.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "impact/word_chars.h"

namespace prask {

namespace {

constexpr bool isQuote(uint8_t b) { return b == '\'' || b == '"' || b == '`'; }
constexpr bool isTailTrim(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == ';'; }
constexpr bool isLineSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; }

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
    bool tainted = false;

    // Scans up to `limit`; returns the words the prefix ending there adds
    // beyond the committed count (0 or 1, for a word cut by the limit).
    uint8_t advance(size_t limit) {
        while (position < limit && !tainted) {
            uint8_t b = byteAt(text, position);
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
                case ')': --paren; break;
                case '[': ++bracket; break;
                case ']': --bracket; break;
                case '{': ++brace; break;
                case '}': --brace; break;
                case ',': case ';': case '=':
                    if (paren == 0 && bracket == 0 && brace == 0) tainted = true;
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

// The walk of hasSignatureTail over a text that starts at `start`: strings,
// and a paren depth that never goes below 0.
struct SignatureWalk {
    uint64_t depth = 0;
    uint8_t quote = 0;  // inside a string opened by this byte

    bool atRest() const { return quote == 0 && depth == 0; }

    // Takes byte i; true when it makes the tail a signature tail.
    bool take(std::string_view text, size_t start, size_t i) {
        uint8_t b = byteAt(text, i);
        if (quote != 0) {
            if (b == quote && byteAt(text, i - 1) != '\\') quote = 0;
            return false;
        }
        if (isQuote(b)) {
            quote = b;
            return false;
        }
        if (b == '(') ++depth;
        if (b == ')' && depth > 0) --depth;
        if (depth != 0) return false;
        uint8_t next = i + 1 < text.size() ? byteAt(text, i + 1) : 0;
        uint8_t previous = i > start ? byteAt(text, i - 1) : 0;
        if (b == '{') return true;
        if ((b == '-' || b == '=') && next == '>') return true;
        return b == ':' && (next == '-' || next == '=' || (next != ':' && previous != ':'));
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

    bool take(std::string_view text, size_t start, size_t i) {
        uint8_t b = byteAt(text, i);
        if (quote != 0) {
            if (b == quote && byteAt(text, i - 1) != '\\') quote = 0;
            return false;
        }
        switch (b) {
            case '\'': case '"': case '`': quote = b; return false;
            case '(': ++paren; return false;
            case ')': --paren; return false;
            case '[': ++bracket; return false;
            case ']': --bracket; return false;
            case '{': ++brace; return false;
            case '}': --brace; return false;
            default: break;
        }
        if (b != '=' || i == start || !atRest()) return false;
        uint8_t previous = byteAt(text, i - 1);
        if (previous == '<' || previous == '=' || previous == '>' || previous == '!') return false;
        return i + 1 == text.size() || (text[i + 1] != '=' && text[i + 1] != '>');
    }
};

// Answers a tail walk for starts that never decrease. Once a walk ran to the
// end without a trigger, it is followed on; where it stands at rest at a later
// start, the walk from there is the same walk and finds nothing either. (The
// callers ask only at bytes the first-byte rules treat like any other.) So a
// line with many occurrences is walked about once, not once per occurrence.
template <typename Walk>
struct QuietTail {
    std::string_view text;
    bool known = false;  // `walk`, started at `origin`, finds nothing up to the end
    size_t origin = 0;
    size_t position = 0;
    Walk walk{};

    bool triggers(size_t start) {
        if (known) {
            for (; position < start; ++position) walk.take(text, origin, position);
            if (walk.atRest()) return false;
        }
        Walk fresh;
        for (size_t i = start; i < text.size(); ++i) {
            if (fresh.take(text, start, i)) return true;
        }
        known = true;
        origin = start;
        position = start;
        walk = Walk{};
        return false;
    }
};

}  // namespace

bool hasSignatureTail(std::string_view text) {
    SignatureWalk walk;
    for (size_t i = 0; i < text.size(); ++i) {
        if (walk.take(text, 0, i)) return true;
    }
    return false;
}

bool hasAssignmentAhead(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == '=' && (text.size() == 1 || (text[1] != '=' && text[1] != '>'))) return true;
    AssignmentWalk walk;
    for (size_t i = 0; i < text.size(); ++i) {
        if (walk.take(text, 0, i)) return true;
    }
    return false;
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

DefinitionRating rateDefinition(std::string_view statement, std::string_view name) {
    if (name.empty()) return 0;
    size_t first = 0;
    while (first < statement.size() && isBlank(byteAt(statement, first))) ++first;
    const std::string_view s = statement.substr(first);
    for (std::string_view opener : {"//", "#", "*", "/*", "<!--"}) {
        if (s.starts_with(opener)) return 0;
    }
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
    size_t end_kept = s.size();  // the tail trimmed of blanks, CRs and ';' ends here
    while (end_kept > 0 && isTailTrim(byteAt(s, end_kept - 1))) --end_kept;
    size_t end_spaced = s.size();  // ... and of blanks and CRs only
    while (end_spaced > 0 && isLineSpace(byteAt(s, end_spaced - 1))) --end_spaced;
    const bool ends_with_semicolon = end_spaced > 0 && s[end_spaced - 1] == ';';

    PrefixScan prefix{s};
    size_t blank_scan = 0;
    std::optional<size_t> last_non_blank;
    DefinitionRating best = 0;
    for (size_t at = s.find(name); at != s.npos; at = s.find(name, at + 1)) {
        if (name_starts_word && isWordCharBefore(s, at)) continue;
        const size_t after = at + name.size();
        if (name_ends_word && startsWithWordChar(s.substr(after))) continue;

        uint8_t cut_word = prefix.advance(at);
        if (prefix.tainted) break;  // every later prefix holds the same taint
        for (; blank_scan < at; ++blank_scan) {
            if (!isBlank(byteAt(s, blank_scan))) last_non_blank = blank_scan;
        }
        const size_t tail = non_blank.from(after);
        if (tail == s.size() || s[tail] == '.') continue;
        const uint8_t c = byteAt(s, tail);
        const std::string_view rest = s.substr(tail);
        const uint8_t words = static_cast<uint8_t>(std::min(255, prefix.words + cut_word));
        const uint8_t p = last_non_blank ? byteAt(s, *last_non_blank) : 0;

        DefinitionRating rating = 0;
        if (words == 1 && prefix.bracket == 0 && prefix.brace == 0 && (prefix.paren == 1 || prefix.paren == 2) &&
            at > 0 && s[0] == '(') {
            bool strong = (prefix.paren == 2 && p == '(') || c == '(' || c == '[' || c == '{';
            rating = strong ? 2 : 1;
        } else if (prefix.paren == 0 && prefix.bracket == 0 && prefix.brace == 0) {
            if (p == '.' || p == '<' || p == '>' || p == '@') {
                rating = 0;
            } else if (p == ':') {
                bool word_definition = *last_non_blank == 0 && ends_with_semicolon && end_spaced > tail;
                rating = word_definition ? 3 : 0;
            } else if (p == ')' && c == '{') {
                rating = 0;
            } else if (c == '=') {
                rating = words >= 1 ? 3 : 1;
            } else if (c == '{') {
                rating = 3;
            } else if (size_t brace = open_brace.from(tail); brace < s.size() && brace_stopper.from(tail) > brace) {
                rating = 3;
            } else if (c == '(' || c == '<') {
                rating = signature_tail.triggers(tail) ? 3 : 0;
            } else if (c == ':') {
                if (rest.size() > 1 && rest[1] == ':') {
                    rating = 0;
                } else {
                    size_t kept = tail + 1;
                    while (kept < end_kept && isTailTrim(byteAt(s, kept))) ++kept;
                    rating = kept >= end_kept ? 3 : equals.from(kept) < end_kept ? 2 : 1;
                }
            } else if (c == '[' && words >= 1 && isGenericSignature(rest)) {
                rating = 3;
            } else if (assignment_ahead.triggers(tail)) {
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
                rating = word_start < end_kept && word == end_kept ? 1 : 0;
            }
        }
        best = std::max(best, rating);
        if (best == 3) break;
    }
    return best;
}

}  // namespace prask
