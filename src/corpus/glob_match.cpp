#include "corpus/glob_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"

namespace prask {
namespace {

// The matcher simulates the pattern as a nondeterministic automaton whose
// states are pattern positions: the set of positions that the text read so far
// can have reached. A backtracking matcher tries the same states but may try
// one state once per path that leads to it, which is exponential on patterns
// such as "*a*a*a*a*b"; the set holds each state once.
//
// Positions are token starts. A bounded double star ("**/" after '/' or at
// the start) also has a "crossing" state, kept in a second set under the same
// position: inside the directories it skips, left after a '/'.

// A bit set over pattern positions that keeps the range of words it has
// touched, so that clearing and walking it cost what is in use, not the
// pattern's length.
class PositionSet {
public:
    explicit PositionSet(uint64_t* words) : words_(words) {}

    bool test(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
    void set(size_t i) {
        size_t w = i / 64;
        words_[w] |= uint64_t{1} << (i % 64);
        if (w < lo_) lo_ = w;
        if (w + 1 > hi_) hi_ = w + 1;
    }
    void clear() {
        if (lo_ < hi_) std::memset(words_ + lo_, 0, (hi_ - lo_) * sizeof(uint64_t));
        lo_ = SIZE_MAX;
        hi_ = 0;
    }
    bool empty() const {
        for (size_t w = lo_; w < hi_; ++w) {
            if (words_[w] != 0) return false;
        }
        return true;
    }
    template <typename Fn>
    void forEach(Fn&& fn) const {
        for (size_t w = lo_; w < hi_; ++w) {
            for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
                fn(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            }
        }
    }
    void swap(PositionSet& other) {
        std::swap(words_, other.words_);
        std::swap(lo_, other.lo_);
        std::swap(hi_, other.hi_);
    }

private:
    uint64_t* words_;
    size_t lo_ = SIZE_MAX;  // touched words: [lo_, hi_)
    size_t hi_ = 0;
};

struct ClassToken {
    bool closed = false;  // false: not closed or naming no known class; nothing matches
    bool negated = false;
    size_t end = 0;  // the closing ']'
};

// git's named classes, ASCII only (its own ctype: "space" is tab, line feed,
// carriage return and space).
enum class NamedClass : uint8_t { Alnum, Alpha, Blank, Cntrl, Digit, Graph, Lower, Print, Punct, Space, Upper, Xdigit };

constexpr std::pair<std::string_view, NamedClass> kNamedClasses[] = {
    {"alnum", NamedClass::Alnum}, {"alpha", NamedClass::Alpha}, {"blank", NamedClass::Blank},
    {"cntrl", NamedClass::Cntrl}, {"digit", NamedClass::Digit}, {"graph", NamedClass::Graph},
    {"lower", NamedClass::Lower}, {"print", NamedClass::Print}, {"punct", NamedClass::Punct},
    {"space", NamedClass::Space}, {"upper", NamedClass::Upper}, {"xdigit", NamedClass::Xdigit},
};

bool inNamedClass(NamedClass named, uint8_t b) {
    const bool alnum = isAsciiAlpha(b) || isAsciiDigit(b);
    const bool graph = b >= 0x21 && b <= 0x7e;
    switch (named) {
        case NamedClass::Alnum: return alnum;
        case NamedClass::Alpha: return isAsciiAlpha(b);
        case NamedClass::Blank: return b == ' ' || b == '\t';
        case NamedClass::Cntrl: return b < 0x20 || b == 0x7f;
        case NamedClass::Digit: return isAsciiDigit(b);
        case NamedClass::Graph: return graph;
        case NamedClass::Lower: return isAsciiLower(b);
        case NamedClass::Print: return b == ' ' || graph;
        case NamedClass::Punct: return graph && !alnum;
        case NamedClass::Space: return b == ' ' || b == '\t' || b == '\n' || b == '\r';
        case NamedClass::Upper: return isAsciiUpper(b);
        case NamedClass::Xdigit: return isAsciiDigit(b) || (asciiLower(b) >= 'a' && asciiLower(b) <= 'f');
    }
    return false;
}

// Reads the class whose '[' is at `open` as git's wildmatch does, calling
// `member(lo, hi)` for each byte or range and `named(class)` for each named
// class. at(i) gives the pattern's byte i, n its length. Past the negation
// the first byte is a member even when it is ']'. A '-' makes a range when a
// byte went before it (not a range or a named class) and a byte other than
// ']' follows; that end may be escaped. "[:" opens a named class only when
// the next ']' has ':' before it; otherwise the '[' is a plain member.
template <typename At, typename Member, typename Named>
ClassToken walkClass(At at, size_t n, size_t open, Member&& member, Named&& named) {
    ClassToken c;
    size_t k = open + 1;
    if (k < n && (at(k) == '!' || at(k) == '^')) {
        c.negated = true;
        ++k;
    }
    int prev = -1;  // the byte a '-' would range from
    for (bool first = true;; first = false) {
        if (k >= n) return c;
        uint8_t b = at(k);
        if (b == ']' && !first) {
            c.closed = true;
            c.end = k;
            return c;
        }
        if (b == '\\') {
            if (++k >= n) return c;
            b = at(k);
            member(b, b);
            prev = b;
        } else if (b == '-' && prev >= 0 && k + 1 < n && at(k + 1) != ']') {
            uint8_t hi = at(++k);
            if (hi == '\\') {
                if (++k >= n) return c;
                hi = at(k);
            }
            member(static_cast<uint8_t>(prev), hi);
            prev = -1;
        } else if (b == '[' && k + 1 < n && at(k + 1) == ':') {
            size_t close = k + 2;
            while (close < n && at(close) != ']') ++close;
            if (close >= n) return c;
            if (close == k + 2 || at(close - 1) != ':') {
                member(b, b);  // no "[:name:]": a plain '['
                prev = b;
            } else {
                std::string name;
                for (size_t i = k + 2; i + 1 < close; ++i) name.push_back(static_cast<char>(at(i)));
                const auto* found = std::find_if(std::begin(kNamedClasses), std::end(kNamedClasses),
                                                 [&](const auto& entry) { return entry.first == name; });
                if (found == std::end(kNamedClasses)) return c;
                named(found->second);
                prev = -1;
                k = close;
            }
        } else {
            member(b, b);
            prev = b;
        }
        ++k;
    }
}

class Glob {
public:
    Glob(std::string_view pattern, bool fold) : p_(pattern), fold_(fold) {}

    size_t size() const { return p_.size(); }
    uint8_t at(size_t i) const {
        uint8_t b = byteAt(p_, i);
        return fold_ ? asciiLower(b) : b;
    }
    uint8_t text(std::string_view t, size_t j) const {
        uint8_t b = byteAt(t, j);
        return fold_ ? asciiLower(b) : b;
    }

    // Runs of three or more stars are cut to two before matching (they read
    // alike), so a double star is exactly two.
    bool isDoubleStar(size_t i) const { return at(i) == '*' && i + 1 < size() && at(i + 1) == '*'; }
    // A '/' after the double star at i, escaped or not.
    bool slashAfter(size_t i) const {
        return (i + 2 < size() && at(i + 2) == '/') ||
               (i + 3 < size() && at(i + 2) == '\\' && at(i + 3) == '/');
    }
    bool isBounded(size_t i) const { return (i == 0 || at(i - 1) == '/') && slashAfter(i); }
    // Where the pattern goes on after the double star at i: past both stars and
    // a '/' right after them.
    size_t afterDoubleStar(size_t i) const {
        size_t r = i + 2;
        if (r < size() && at(r) == '/') return r + 1;
        if (isBounded(i)) return r + 2;  // an escaped '/'
        return r;
    }

    ClassToken parseClass(size_t i) const {
        auto at = [&](size_t k) { return this->at(k); };
        return walkClass(at, size(), i, [](uint8_t, uint8_t) {}, [](NamedClass) {});
    }

    // Whether a class met so far does not close (or names no known class):
    // every token must be matched in turn, so the pattern then matches nothing.
    bool dead() const { return dead_; }

    bool classHas(size_t i, uint8_t b) const {
        bool found = false;
        auto at = [&](size_t k) { return this->at(k); };
        walkClass(
            at, size(), i, [&](uint8_t lo, uint8_t hi) { found = found || (b >= lo && b <= hi); },
            [&](NamedClass named) { found = found || inNamedClass(named, b); });
        return found;
    }

    // Adds position i and everything reachable from it without reading a
    // byte. Star tokens lead on to what follows them; the chain is followed in
    // a loop, so a line of many stars costs no stack.
    void addClosure(PositionSet& states, PositionSet& crossing, size_t i) const {
        while (!states.test(i)) {
            states.set(i);
            if (i == size() || at(i) != '*') return;
            if (isDoubleStar(i)) {
                if (isBounded(i)) {
                    crossing.set(i);
                    // Before an escaped '/' the directories are one or more.
                    if (at(i + 2) != '/') return;
                }
                i = afterDoubleStar(i);
            } else {
                ++i;
            }
        }
    }

    // Moves every state of `from` over the text byte t into `to`.
    void step(const PositionSet& from, const PositionSet& fromCrossing, PositionSet& to, PositionSet& toCrossing,
              uint8_t t) const {
        from.forEach([&](size_t i) {
            if (i == size()) return;
            uint8_t c = at(i);
            if (c == '*') {
                if (isDoubleStar(i)) {
                    // Unbounded: any byte stays. Bounded: its crossing state reads.
                    if (!isBounded(i)) addClosure(to, toCrossing, i);
                } else if (t != '/') {
                    addClosure(to, toCrossing, i);
                }
            } else if (c == '?') {
                if (t != '/') addClosure(to, toCrossing, i + 1);
            } else if (c == '[') {
                ClassToken cls = parseClass(i);
                dead_ = dead_ || !cls.closed;
                if (cls.closed && t != '/' && classHas(i, t) != cls.negated) addClosure(to, toCrossing, cls.end + 1);
            } else if (c == '\\') {
                if (i + 1 < size() && t == at(i + 1)) addClosure(to, toCrossing, i + 2);
            } else if (t == c) {
                addClosure(to, toCrossing, i + 1);
            }
        });
        fromCrossing.forEach([&](size_t i) {
            toCrossing.set(i);
            if (t == '/') addClosure(to, toCrossing, afterDoubleStar(i));
        });
    }

private:
    std::string_view p_;
    bool fold_;
    mutable bool dead_ = false;
};

// A run of three or more stars reads as two do (git reads every run alike),
// so runs are cut to two: a line of many stars costs what a short one does.
// An escaped star is no part of a run. Empty when there is nothing to cut.
std::string shortenStarRuns(std::string_view pattern) {
    if (pattern.find("***") == std::string_view::npos) return {};
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '\\') {
            out.append(pattern.substr(i, 2));
            i += 2;
            continue;
        }
        size_t end = i;
        while (end < pattern.size() && pattern[end] == '*') ++end;
        if (end == i) {
            out.push_back(pattern[i++]);
            continue;
        }
        out.append(std::min<size_t>(end - i, 2), '*');
        i = end;
    }
    return out;
}

bool runGlob(std::string_view pattern, bool fold, std::string_view text) {
    std::string shortened = shortenStarRuns(pattern);
    if (!shortened.empty()) pattern = shortened;
    Glob glob(pattern, fold);

    size_t words = (glob.size() + 1 + 63) / 64;
    constexpr size_t kInlineWords = 4;
    uint64_t inlineWords[4 * kInlineWords] = {};
    // Large sets live in a per-thread buffer that is kept all zero between
    // matches (each match clears only the words it touched), so a long
    // pattern costs what its live states touch, not its length.
    thread_local std::vector<uint64_t> heapWords;
    uint64_t* storage = inlineWords;
    if (words > kInlineWords) {
        if (heapWords.size() < 4 * words) heapWords.assign(4 * words, 0);
        storage = heapWords.data();
    }
    PositionSet states(storage), crossing(storage + words);
    PositionSet next(storage + 2 * words), nextCrossing(storage + 3 * words);
    struct Cleared {
        PositionSet* sets[4];
        ~Cleared() {
            for (PositionSet* set : sets) set->clear();
        }
    } cleared{{&states, &crossing, &next, &nextCrossing}};

    glob.addClosure(states, crossing, 0);
    for (size_t j = 0; j < text.size(); ++j) {
        next.clear();
        nextCrossing.clear();
        glob.step(states, crossing, next, nextCrossing, glob.text(text, j));
        states.swap(next);
        crossing.swap(nextCrossing);
        if ((states.empty() && crossing.empty()) || glob.dead()) return false;
    }
    return states.test(glob.size());
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) { return runGlob(pattern, false, text); }

bool globMatchFolded(bool fold, std::string_view pattern, std::string_view text) {
    return runGlob(pattern, fold, text);
}

size_t globClassEnd(std::string_view pattern, size_t open) {
    auto at = [&](size_t k) { return byteAt(pattern, k); };
    ClassToken c = walkClass(at, pattern.size(), open, [](uint8_t, uint8_t) {}, [](NamedClass) {});
    return c.closed ? c.end : std::string_view::npos;
}

}  // namespace prask
