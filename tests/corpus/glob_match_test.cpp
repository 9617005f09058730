#include "corpus/glob_match.h"

#include <gtest/gtest.h>

#include "corpus/ignore_matcher.h"

#include <bitset>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace prask {
namespace {

// The members of the class whose '[' is at `open`, and where it closes;
// nullopt for one that does not close or names no known class. The grammar
// is git's: a leading ']' is a member, a backslash makes the next byte one,
// "x-y" ranges from a byte that went before, and "[:name:]" names a class.
std::optional<std::pair<std::bitset<256>, size_t>> referenceClass(std::string_view p, size_t open) {
    const std::map<std::string_view, std::function<bool(int)>> named = {
        {"alnum", [](int b) { return std::isalnum(b) != 0; }},
        {"alpha", [](int b) { return std::isalpha(b) != 0; }},
        {"blank", [](int b) { return b == ' ' || b == '\t'; }},
        {"cntrl", [](int b) { return std::iscntrl(b) != 0; }},
        {"digit", [](int b) { return std::isdigit(b) != 0; }},
        {"graph", [](int b) { return std::isgraph(b) != 0; }},
        {"lower", [](int b) { return std::islower(b) != 0; }},
        {"print", [](int b) { return std::isprint(b) != 0; }},
        {"punct", [](int b) { return std::ispunct(b) != 0; }},
        {"space", [](int b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }},  // git's own
        {"upper", [](int b) { return std::isupper(b) != 0; }},
        {"xdigit", [](int b) { return std::isxdigit(b) != 0; }},
    };
    std::bitset<256> set;
    size_t k = open + 1;
    if (k < p.size() && (p[k] == '!' || p[k] == '^')) ++k;
    int prev = -1;
    for (bool first = true;; first = false, ++k) {
        if (k >= p.size()) return std::nullopt;
        const auto c = static_cast<unsigned char>(p[k]);
        if (c == ']' && !first) return std::pair{set, k};
        if (c == '\\') {
            if (++k >= p.size()) return std::nullopt;
            prev = static_cast<unsigned char>(p[k]);
            set.set(static_cast<size_t>(prev));
        } else if (c == '-' && prev >= 0 && k + 1 < p.size() && p[k + 1] != ']') {
            int hi = static_cast<unsigned char>(p[++k]);
            if (hi == '\\') {
                if (++k >= p.size()) return std::nullopt;
                hi = static_cast<unsigned char>(p[k]);
            }
            for (int b = prev; b <= hi; ++b) set.set(static_cast<size_t>(b));
            prev = -1;
        } else if (c == '[' && k + 1 < p.size() && p[k + 1] == ':') {
            const size_t close = p.find(']', k + 2);
            if (close == std::string_view::npos) return std::nullopt;
            if (close == k + 2 || p[close - 1] != ':') {
                set.set('[');
                prev = '[';
                continue;
            }
            auto found = named.find(p.substr(k + 2, close - k - 3));
            if (found == named.end()) return std::nullopt;
            for (int b = 0; b < 128; ++b) {
                if (found->second(b)) set.set(static_cast<size_t>(b));
            }
            prev = -1;
            k = close;
        } else {
            set.set(c);
            prev = c;
        }
    }
}

// The glob language written as the plainest backtracking matcher: obviously
// right, exponential on some patterns, so only run on short inputs.
bool referenceGlob(std::string_view p, size_t i, std::string_view t, size_t j) {
    if (i == p.size()) return j == t.size();
    char c = p[i];
    if (c == '?') return j < t.size() && t[j] != '/' && referenceGlob(p, i + 1, t, j + 1);
    if (c == '\\') return i + 1 < p.size() && j < t.size() && t[j] == p[i + 1] && referenceGlob(p, i + 2, t, j + 1);
    if (c == '[') {
        auto cls = referenceClass(p, i);
        if (!cls || j == t.size()) return false;
        bool negated = p[i + 1] == '!' || p[i + 1] == '^';
        bool member = cls->first.test(static_cast<unsigned char>(t[j]));
        return member != negated && t[j] != '/' && referenceGlob(p, cls->second + 1, t, j + 1);
    }
    if (c == '*' && i + 1 < p.size() && p[i + 1] == '*') {
        // Any run of two or more stars.
        size_t r = p.find_first_not_of('*', i);
        if (r == std::string_view::npos) r = p.size();
        const bool slash = r < p.size() && p[r] == '/';
        const bool escapedSlash = p.substr(r).starts_with("\\/");
        const bool bounded = (i == 0 || p[i - 1] == '/') && (slash || escapedSlash);
        if (bounded) {
            // Zero or more whole directories ("\/": one or more).
            const size_t rest = slash ? r + 1 : r + 2;
            if (slash && referenceGlob(p, rest, t, j)) return true;
            for (size_t k = j; k < t.size(); ++k) {
                if (t[k] == '/' && referenceGlob(p, rest, t, k + 1)) return true;
            }
            return false;
        }
        if (slash) ++r;
        for (size_t k = j; k <= t.size(); ++k) {
            if (referenceGlob(p, r, t, k)) return true;
        }
        return false;
    }
    if (c == '*') {
        for (size_t k = j;; ++k) {
            if (referenceGlob(p, i + 1, t, k)) return true;
            if (k == t.size() || t[k] == '/') return false;
        }
    }
    return j < t.size() && t[j] == c && referenceGlob(p, i + 1, t, j + 1);
}

struct GlobCase {
    std::string_view pattern, text;
    bool matches;
};

TEST(GlobMatch, EdgeCases) {
    for (const GlobCase& c : {
             GlobCase{"*.c", "b.c", true},
             GlobCase{"*.c", "a/b.c", false},  // '*' does not cross '/'
             GlobCase{"a/**/b", "a/b", true},
             GlobCase{"a/**/b", "a/x/b", true},
             GlobCase{"a/**/b", "a/x/y/b", true},
             GlobCase{"a/**/b", "a/xb", false},
             GlobCase{"**", "", true},
             GlobCase{"**", "a/b/c", true},
             GlobCase{"a/**", "a/", true},
             GlobCase{"a/**", "a/x/y", true},
             GlobCase{"a/**", "a", false},
             GlobCase{"**/x", "x", true},
             GlobCase{"**/x", "a/b/x", true},
             GlobCase{"**/x", "ax", false},
             GlobCase{"a**b", "a/x/b", true},   // a double star inside a component crosses '/'
             GlobCase{"a*b", "a/x/b", false},   // ... which is why stored patterns are normalised
             GlobCase{"a**/b", "axb", true},    // the '/' after an unbounded double star is swallowed
             GlobCase{"?", "/", false},
             GlobCase{"?", "", false},
             GlobCase{"a?c", "abc", true},
             GlobCase{"[!a]", "/", false},
             GlobCase{"[!a]", "b", true},
             GlobCase{"[^a]", "a", false},
             GlobCase{"[]]", "]", true},
             GlobCase{"[a-]", "a", true},
             GlobCase{"[a-]", "-", true},
             GlobCase{"[a-]", "b", false},
             GlobCase{"[z-a]", "z", true},  // a range's first end is a member before the '-' is read, as in git
             GlobCase{"[z-a]", "m", false},
             GlobCase{"[ab", "[ab", false},  // a class that does not close: nothing matches, as in git
             GlobCase{"[ab", "a", false},
             GlobCase{"[", "[", false},
             GlobCase{"[!", "[!", false},
             GlobCase{"[/]", "/", false},
             GlobCase{"[\x80-\xff]", "\xe9", true},  // ranges compare unsigned bytes
             GlobCase{"\\*", "*", true},  // a backslash escapes the byte after it
             GlobCase{"\\*", "\\", false},
             GlobCase{"\\*", "a", false},
             GlobCase{"\\a.c", "a.c", true},
             GlobCase{"a\\", "a\\", false},  // a lone backslash at the end: nothing matches
             GlobCase{"a\\\\", "a\\", true},
             GlobCase{"[a\\-c].c", "a.c", true},  // an escaped '-' is a member, not a range
             GlobCase{"[a\\-c].c", "-.c", true},
             GlobCase{"[a\\-c].c", "c.c", true},
             GlobCase{"[a\\-c].c", "b.c", false},
             GlobCase{"[\\]]", "]", true},
             GlobCase{"[a-\\]]", "]", false},  // 'a' to ']' is empty
             GlobCase{"[]-a]", "_", true},
             GlobCase{"[--0]", "/", false},
             GlobCase{"[--0]", "0", true},
             GlobCase{"***/x", "x", true},  // every run of stars reads as two
             GlobCase{"***/x", "a/b/x", true},
             GlobCase{"**\\/x", "x", false},  // before an escaped '/', one or more directories
             GlobCase{"**\\/x", "a/x", true},
             GlobCase{"\\**", "*ab", true},
             GlobCase{"", "", true},
             GlobCase{"", "a", false},
             GlobCase{"foo ", "foo ", true},
             GlobCase{"foo ", "foo", false},
         }) {
        EXPECT_EQ(globMatch(c.pattern, c.text), c.matches) << "'" << c.pattern << "' vs '" << c.text << "'";
        EXPECT_EQ(referenceGlob(c.pattern, 0, c.text, 0), c.matches) << "reference: " << c.pattern;
    }
}

TEST(GlobMatch, FoldingLowersAsciiLettersOnly) {
    EXPECT_TRUE(globMatchFolded(true, "*.TXT", "notes.txt"));
    EXPECT_TRUE(globMatchFolded(true, "[A-C]x", "bX"));
    EXPECT_FALSE(globMatchFolded(false, "*.TXT", "notes.txt"));
    EXPECT_FALSE(globMatchFolded(true, "\xc9", "\xe9"));  // bytes above 127 are compared unchanged
    EXPECT_TRUE(globMatchFolded(true, "[Z-a]", "z") == globMatch("[z-a]", "z"));  // the class itself is lowered
}

// git's named classes hold these bytes (as `git check-ignore` reports them
// for "[[:name:]]q" against every one-byte name followed by q): ASCII only,
// and its "space" has no vertical tab or form feed. A name git does not know
// makes the pattern match nothing.
TEST(GlobMatch, NamedClassesHoldGitsBytes) {
    struct Named {
        std::string_view name;
        std::vector<std::pair<int, int>> ranges;
    };
    const Named classes[] = {
        {"alnum", {{0x30, 0x39}, {0x41, 0x5a}, {0x61, 0x7a}}},
        {"alpha", {{0x41, 0x5a}, {0x61, 0x7a}}},
        {"blank", {{0x09, 0x09}, {0x20, 0x20}}},
        {"cntrl", {{0x01, 0x1f}, {0x7f, 0x7f}}},
        {"digit", {{0x30, 0x39}}},
        {"graph", {{0x21, 0x2e}, {0x30, 0x7e}}},
        {"lower", {{0x61, 0x7a}}},
        {"print", {{0x20, 0x2e}, {0x30, 0x7e}}},
        {"punct", {{0x21, 0x2e}, {0x3a, 0x40}, {0x5b, 0x60}, {0x7b, 0x7e}}},
        {"space", {{0x09, 0x0a}, {0x0d, 0x0d}, {0x20, 0x20}}},
        {"upper", {{0x41, 0x5a}}},
        {"xdigit", {{0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}}},
    };
    for (const Named& named : classes) {
        const std::string pattern = "[[:" + std::string(named.name) + ":]]q";
        for (int b = 1; b < 256; ++b) {
            if (b == '/') continue;
            bool expected = false;
            for (auto [lo, hi] : named.ranges) expected = expected || (b >= lo && b <= hi);
            const std::string text = {static_cast<char>(b), 'q'};
            EXPECT_EQ(globMatch(pattern, text), expected) << pattern << " byte " << b;
            EXPECT_EQ(globMatch("[![:" + std::string(named.name) + ":]]q", text), !expected) << pattern << " byte " << b;
        }
    }
    EXPECT_TRUE(globMatch("[[:alpha:]]1", "x1"));
    EXPECT_TRUE(globMatch("[[:digit:][:upper:]_]", "_"));
    EXPECT_TRUE(globMatch("[[:alpha:]-]", "-"));  // no range from a named class
    EXPECT_TRUE(globMatch("[[:]]", ":]"));  // no name: '[' and ':' are members, then a plain ']'
    EXPECT_TRUE(globMatch("[[:a]", "a"));
    EXPECT_FALSE(globMatch("[[:word:]]", "a"));
    EXPECT_FALSE(globMatch("a*[[:word:]]", "ab"));
    EXPECT_FALSE(globMatch("[[:alpha:]", "a"));  // the class does not close
    EXPECT_FALSE(globMatch("[[:alpha:]", "[:alpha:]"));
}

// Every short pattern and text over a small alphabet of the language's
// special bytes agrees with the reference matcher; and the literal bytes the
// compiled ignore matcher tests first never rule out a match.
TEST(GlobMatch, AgreesWithTheReferenceOnRandomInputs) {
    std::mt19937 rng(20240611);
    constexpr std::string_view kPatternBytes = "ab/*?[]!^-\\:";
    constexpr std::string_view kTextBytes = "ab/[]-!\\";
    auto pick = [&](std::string_view from, size_t maxLength) {
        std::string s(std::uniform_int_distribution<size_t>(0, maxLength)(rng), ' ');
        for (char& c : s) c = from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
        return s;
    };
    // Half the texts are drawn from the pattern itself, so that matches are common.
    auto likePattern = [&](std::string_view pattern) {
        std::string text;
        for (char c : pattern) {
            if (c == '*') {
                text += pick(kTextBytes, 3);
            } else if (c == '?') {
                text += pick(kTextBytes, 1);
            } else {
                text += c;
            }
        }
        return text;
    };
    int matches = 0, ruledOut = 0;
    for (int round = 0; round < 100000; ++round) {
        std::string pattern = pick(kPatternBytes, 9);
        std::string text = round % 2 ? pick(kTextBytes, 8) : likePattern(pattern);
        bool matched = globMatch(pattern, text);
        matches += matched;
        ASSERT_EQ(matched, referenceGlob(pattern, 0, text, 0)) << "pattern '" << pattern << "' text '" << text << "'";
        GlobLiterals literals = globLiterals(pattern);
        bool passes = text.starts_with(literals.prefix) && text.ends_with(literals.suffix) &&
                      text.find(literals.infix) != std::string::npos;
        ASSERT_TRUE(passes || !matched) << "pattern '" << pattern << "' text '" << text << "'";
        ruledOut += !passes;
    }
    EXPECT_GT(matches, 10000);
    EXPECT_GT(ruledOut, 30000);  // and the prefilter does rule out many
}

// Long runs of stars are matched in a shortened form; every run length in
// every context must still match as the reference does.
TEST(GlobMatch, StarRunsOfEveryLengthAgreeWithTheReference) {
    const std::string_view texts[] = {"", "a", "b", "ab", "a/", "a/b", "/b", "a//b", "ax/y/b", "a/x/yb", "xb/"};
    for (size_t stars = 1; stars <= 9; ++stars) {
        for (std::string_view prefix : {"", "a", "a/"}) {
            for (std::string_view suffix : {"", "b", "/b", "/", "/[!x]"}) {
                std::string pattern = std::string(prefix) + std::string(stars, '*') + std::string(suffix);
                for (std::string_view text : texts) {
                    EXPECT_EQ(globMatch(pattern, text), referenceGlob(pattern, 0, text, 0))
                        << "pattern '" << pattern << "' text '" << text << "'";
                }
            }
        }
    }
}

// Patterns come from ignore files in the scanned tree, so a hostile line
// must not hang the walk or exhaust the stack.
TEST(GlobMatch, HostilePatternsStayCheap) {
    std::string as(300, 'a');
    EXPECT_FALSE(globMatch("*a*a*a*a*a*a*a*a*b", as));
    EXPECT_FALSE(globMatch("**a**a**a**a**a**a**a**a**b", as));
    EXPECT_TRUE(globMatch("*a*a*a*a*a*a*a*a*a", as));
    std::string stars(200000, '*');
    EXPECT_TRUE(globMatch(stars, "src/lib/a.c"));
    EXPECT_FALSE(globMatch(stars + "b", "src/lib/a.c"));
    // Past the size that fits the matcher's inline state.
    std::string longPattern, longText;
    for (int i = 0; i < 100; ++i) {
        longPattern += "x*/";
        longText += i % 3 ? "xab/" : "x/";
    }
    EXPECT_TRUE(globMatch(longPattern + "[!/]", longText + "y"));
    EXPECT_FALSE(globMatch(longPattern + "[!/]", longText + "y/"));
    EXPECT_EQ(referenceGlob(longPattern + "y", 0, longText + "y", 0), true);
    std::string longClass = "[" + std::string(100000, 'x') + "]";
    EXPECT_TRUE(globMatch(longClass, "x"));
    // A '[' that does not close leaves the pattern matching nothing; that is
    // found once per match, not again for every byte the star before it reads.
    std::string unclosed = "*[" + std::string(200000, '?');
    std::string text = std::string(2000, 'a') + "[";
    EXPECT_FALSE(globMatch(unclosed, text));
    EXPECT_FALSE(globMatch("*[" + std::string(3, '?'), text + "abc"));
    EXPECT_TRUE(globMatch("*[[!a]", text + "["));
    EXPECT_EQ(globMatch("*[" + std::string(3, '?'), text + "abc"), referenceGlob("*[???", 0, text + "abc", 0));
}

}  // namespace
}  // namespace prask
