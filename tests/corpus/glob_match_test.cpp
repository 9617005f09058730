#include "corpus/glob_match.h"

#include <gtest/gtest.h>

#include "corpus/ignore_matcher.h"

#include <random>
#include <string>

namespace prask {
namespace {

// The glob language written as the plainest backtracking matcher: obviously
// right, exponential on some patterns, so only run on short inputs.
bool referenceGlob(std::string_view p, size_t i, std::string_view t, size_t j) {
    if (i == p.size()) return j == t.size();
    char c = p[i];
    if (c == '?') return j < t.size() && t[j] != '/' && referenceGlob(p, i + 1, t, j + 1);
    if (c == '[') {
        if (j == t.size()) return false;
        size_t k = i + 1;
        bool negated = k < p.size() && (p[k] == '!' || p[k] == '^');
        if (negated) ++k;
        size_t close = k < p.size() ? p.find(']', k + 1) : std::string_view::npos;
        if (close == std::string_view::npos) return t[j] == '[' && referenceGlob(p, i + 1, t, j + 1);
        bool member = false;
        for (size_t m = k; m < close;) {
            auto b = static_cast<unsigned char>(t[j]);
            if (m + 2 < close && p[m + 1] == '-') {
                member |= b >= static_cast<unsigned char>(p[m]) && b <= static_cast<unsigned char>(p[m + 2]);
                m += 3;
            } else {
                member |= b == static_cast<unsigned char>(p[m]);
                ++m;
            }
        }
        return member != negated && t[j] != '/' && referenceGlob(p, close + 1, t, j + 1);
    }
    if (c == '*' && i + 1 < p.size() && p[i + 1] == '*') {
        bool bounded = (i == 0 || p[i - 1] == '/') && i + 2 < p.size() && p[i + 2] == '/';
        size_t r = i + 2;
        if (r < p.size() && p[r] == '/') ++r;
        if (referenceGlob(p, r, t, j)) return true;
        for (size_t k = j; k < t.size(); ++k) {
            if (bounded ? (t[k] == '/' && referenceGlob(p, r, t, k + 1)) : referenceGlob(p, r, t, k + 1)) return true;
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
             GlobCase{"[z-a]", "z", false},
             GlobCase{"[z-a]", "m", false},
             GlobCase{"[ab", "[ab", true},  // unclosed: an ordinary '['
             GlobCase{"[ab", "a", false},
             GlobCase{"[", "[", true},
             GlobCase{"[!", "[!", true},
             GlobCase{"[/]", "/", false},
             GlobCase{"[\x80-\xff]", "\xe9", true},  // ranges compare unsigned bytes
             GlobCase{"\\*", "\\", true},            // a backslash is a literal byte, the star stays a star
             GlobCase{"\\*", "\\abc", true},
             GlobCase{"\\*", "\\a/b", false},
             GlobCase{"\\*", "*", false},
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

// Every short pattern and text over a small alphabet of the language's
// special bytes agrees with the reference matcher; and the literal bytes the
// compiled ignore matcher tests first never rule out a match.
TEST(GlobMatch, AgreesWithTheReferenceOnRandomInputs) {
    std::mt19937 rng(20240611);
    constexpr std::string_view kPatternBytes = "ab/*?[]!^-\\";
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
    // An unclosed '[' is a plain byte; its missing ']' is looked for once per
    // match, not again for every byte the star before it reads.
    std::string unclosed = "*[" + std::string(200000, '?');
    std::string text = std::string(2000, 'a') + "[";
    EXPECT_FALSE(globMatch(unclosed, text));
    EXPECT_TRUE(globMatch("*[" + std::string(3, '?'), text + "abc"));
    EXPECT_TRUE(globMatch("*[[!a]", text + "["));
    EXPECT_EQ(globMatch("*[" + std::string(3, '?'), text + "abc"), referenceGlob("*[???", 0, text + "abc", 0));
}

}  // namespace
}  // namespace prask
