#include "corpus/glob_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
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
    bool closed = false;
    bool negated = false;
    size_t members = 0;  // first member
    size_t end = 0;      // the closing ']'
};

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

    bool isDoubleStar(size_t i) const { return at(i) == '*' && i + 1 < size() && at(i + 1) == '*'; }
    bool isBounded(size_t i) const {
        return (i == 0 || at(i - 1) == '/') && i + 2 < size() && at(i + 2) == '/';
    }
    // Where the pattern goes on after the double star at i: past both stars and
    // a '/' right after them.
    size_t afterDoubleStar(size_t i) const {
        size_t r = i + 2;
        if (r < size() && at(r) == '/') ++r;
        return r;
    }

    ClassToken parseClass(size_t i) const {
        ClassToken c;
        size_t k = i + 1;
        if (k < size() && (at(k) == '!' || at(k) == '^')) {
            c.negated = true;
            ++k;
        }
        if (k >= size()) return c;
        // The first member may be ']'; the class closes at the next ']'
        // (folding never makes or unmakes one). Where none follows is
        // remembered, so that an unclosed '[' costs one search per match.
        size_t e = k + 1 < no_close_from_ ? p_.find(']', k + 1) : std::string_view::npos;
        if (e != std::string_view::npos) {
            c.closed = true;
            c.members = k;
            c.end = e;
            return c;
        }
        no_close_from_ = std::min(no_close_from_, k + 1);
        return c;
    }

    bool classHas(const ClassToken& c, uint8_t b) const {
        for (size_t m = c.members; m < c.end;) {
            if (m + 2 < c.end && at(m + 1) == '-') {
                if (b >= at(m) && b <= at(m + 2)) return true;
                m += 3;
            } else {
                if (b == at(m)) return true;
                ++m;
            }
        }
        return false;
    }

    // Adds position i and everything reachable from it without reading a
    // byte. Star tokens lead on to what follows them; the chain is followed in
    // a loop, so a line of many stars costs no stack.
    void addClosure(PositionSet& states, PositionSet& crossing, size_t i) const {
        while (!states.test(i)) {
            states.set(i);
            if (i == size() || at(i) != '*') return;
            if (isDoubleStar(i)) {
                if (isBounded(i)) crossing.set(i);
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
                if (cls.closed) {
                    if (classHas(cls, t) != cls.negated && t != '/') addClosure(to, toCrossing, cls.end + 1);
                } else if (t == '[') {
                    addClosure(to, toCrossing, i + 1);
                }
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
    mutable size_t no_close_from_ = SIZE_MAX;  // no ']' at or after this position
};

// A run of three or more stars reads as "any bytes" ('**' that is not
// bounded, since a star follows it), then more of the same, ending in '*' when
// the run is odd and in a '**' that swallows a following '/' when it is even.
// So every odd run of three or more matches like "***" and every even run of
// four or more like "****". Long runs are cut to those, so that a line of many
// stars costs what a short one does. Empty when the pattern has no run to cut.
std::string shortenStarRuns(std::string_view pattern) {
    constexpr size_t kLongRun = 5;
    if (pattern.find(std::string_view("*****", kLongRun)) == std::string_view::npos) return {};
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size();) {
        size_t end = i;
        while (end < pattern.size() && pattern[end] == '*') ++end;
        if (end == i) {
            out.push_back(pattern[i++]);
            continue;
        }
        size_t run = end - i;
        if (run >= kLongRun) run = run % 2 ? 3 : 4;
        out.append(run, '*');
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
        if (states.empty() && crossing.empty()) return false;
    }
    return states.test(glob.size());
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) { return runGlob(pattern, false, text); }

bool globMatchFolded(bool fold, std::string_view pattern, std::string_view text) {
    return runGlob(pattern, fold, text);
}

}  // namespace prask
