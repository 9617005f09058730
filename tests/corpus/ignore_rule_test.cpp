#include "corpus/ignore_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prask {
namespace {

struct ParseCase {
    std::string_view line;
    std::string_view rebase;
    bool present;
    std::string_view pattern = {};
    bool negated = false;
    bool match_path = false;
    bool dir_only = false;
    bool above = false;
};

TEST(ParseIgnoreLine, MarkersEscapesAndRebasing) {
    for (const ParseCase& c : {
             ParseCase{"", "", false},
             ParseCase{"#x", "", false},
             ParseCase{"\\#x", "", true, "#x"},
             ParseCase{" #x", "", true, " #x"},
             ParseCase{"!", "", false},
             ParseCase{"!!x", "", true, "!x", true},
             ParseCase{"\\!x", "", true, "!x"},
             ParseCase{"!#x", "", true, "#x", true},
             ParseCase{"\\x", "", true, "\\x"},  // other escapes are the glob's to read
             // Trailing spaces go as git drops them, but not an escaped one; tabs stay.
             ParseCase{"foo ", "", true, "foo"},
             ParseCase{"t.c   ", "", true, "t.c"},
             ParseCase{"foo\\ ", "", true, "foo\\ "},
             ParseCase{"foo\\  ", "", true, "foo\\ "},
             ParseCase{"foo \\ ", "", true, "foo \\ "},
             ParseCase{"a\\", "", true, "a\\"},
             ParseCase{"foo\t", "", true, "foo\t"},
             ParseCase{"build/  ", "", true, "build", false, false, true},
             ParseCase{"   ", "", false},
             ParseCase{"! ", "", false},
             ParseCase{"/", "", false},
             ParseCase{"//", "", false},
             ParseCase{"!/", "", false},
             ParseCase{"!//", "", false},
             // Before an escaped '/' only the '/' goes: a lone backslash is
             // left, and the glob matches nothing, as in git.
             ParseCase{"\\/", "", true, "\\", false, false, true},
             ParseCase{"a\\/", "", true, "a\\", false, false, true},
             ParseCase{"a//", "", true, "a/", false, true, true},
             ParseCase{"/build", "", true, "build", false, true},
             ParseCase{"build/", "", true, "build", false, false, true},
             ParseCase{"src/*.c", "", true, "src/*.c", false, true},
             ParseCase{"//a", "", true, "/a", false, true},
             ParseCase{"!/gen/", "", true, "gen", true, true, true},
             // Files of directories above the working directory, rebased onto it.
             ParseCase{"/src/gen/", "src", true, "gen", false, true, true},
             ParseCase{"/docs", "src", false},
             ParseCase{"/src", "src", false},
             ParseCase{"/src/", "src", false},
             ParseCase{"srcx/a", "src", false},
             ParseCase{"y", "src", true, "y"},
             ParseCase{"a/src/b", "a/src", true, "b", false, true},
             ParseCase{"/a/src", "a/src", false},
             ParseCase{"a/srcx/b", "a/src", false},
             // A wildcard among the components the rebase would remove: the
             // pattern is kept whole and matched from its file's directory.
             ParseCase{"**/x", "src", true, "**/x", false, true, false, true},
             ParseCase{"*/e.c", "sub", true, "*/e.c", false, true, false, true},
             ParseCase{"a/*/b", "a/src", true, "a/*/b", false, true, false, true},
             ParseCase{"a/b/*.c", "a/b", true, "*.c", false, true},
         }) {
        auto parsed = parseIgnoreLine(c.line, c.rebase);
        ASSERT_EQ(parsed.has_value(), c.present) << "'" << c.line << "'";
        if (!parsed) continue;
        EXPECT_EQ(parsed->pattern, c.pattern) << c.line;
        EXPECT_EQ(parsed->negated, c.negated) << c.line;
        EXPECT_EQ(parsed->match_path, c.match_path) << c.line;
        EXPECT_EQ(parsed->dir_only, c.dir_only) << c.line;
        EXPECT_EQ(parsed->above, c.above) << c.line;
    }
}

TEST(NormalizeGlobStars, KeepsOnlyWholeComponentRuns) {
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : {Case{"a**b", "a*b"}, Case{"**.c", "*.c"}, Case{"**/x", "**/x"}, Case{"a/**", "a/**"},
                          Case{"a/**/b", "a/**/b"}, Case{"***/x", "***/x"}, Case{"x/****", "x/****"},
                          Case{"a/**b", "a/*b"}, Case{"*", "*"}, Case{"**", "**"}, Case{"a***", "a*"},
                          Case{"**a**", "*a*"}, Case{"abc", "abc"}, Case{"", ""},
                          // An escaped star is no wildcard; an escaped '/' ends a component.
                          Case{"a\\**b", "a\\**b"}, Case{"a\\***b", "a\\**b"}, Case{"**\\/x", "**\\/x"},
                          Case{"a**\\/x", "a*\\/x"}, Case{"\\\\**", "\\\\*"}}) {
        EXPECT_EQ(normalizeGlobStars(c.in), c.out) << c.in;
    }
}

TEST(AppendIgnoreRules, SplitsLinesStripsCarriageReturnsAndNormalises) {
    std::vector<IgnoreRule> rules;
    appendIgnoreRules(rules, "foo\r\r\n# note\n\n!keep.log\na**b\r\nsp\\ \\ \nlast", "sub", "", true);
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0].pattern, "foo");
    EXPECT_EQ(rules[1].pattern, "keep.log");
    EXPECT_TRUE(rules[1].negated);
    EXPECT_EQ(rules[2].pattern, "a*b");
    EXPECT_EQ(rules[3].pattern, "sp\\ \\ ");  // the glob reads each escaped space as a space
    EXPECT_EQ(rules[4].pattern, "last");
    for (const IgnoreRule& rule : rules) {
        EXPECT_EQ(rule.base, "sub");
        EXPECT_TRUE(rule.git_sourced);
    }
}

// A byte-order mark that an editor writes first is no part of the first
// pattern; one anywhere else is.
TEST(AppendIgnoreRules, SkipsAByteOrderMarkAtTheStart) {
    std::vector<IgnoreRule> rules;
    appendIgnoreRules(rules, "\xEF\xBB\xBF*.log\n\xEF\xBB\xBFx\n", "", "", true);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].pattern, "*.log");
    EXPECT_EQ(rules[1].pattern, "\xEF\xBB\xBFx");
    rules.clear();
    appendIgnoreRules(rules, "\xEF\xBB\xBF#x\n!a\n", "", "", true);  // the comment stays one
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_TRUE(rules[0].negated);
}

IgnoreRule ruleOf(std::string_view line, std::string_view base = {}, std::string_view rebase = {}) {
    std::vector<IgnoreRule> rules;
    appendIgnoreRules(rules, line, base, rebase, false);
    EXPECT_EQ(rules.size(), 1u) << line;
    return rules.at(0);
}

TEST(MatchIgnoreRule, AnchoringBasesDepthAndDirectories) {
    struct Case {
        std::string_view line, base, path;
        bool is_dir;
        bool applies;
        uint64_t min_slashes = 0;
        bool fold = false;
        std::string_view rebase = {};
    };
    for (const Case& c : {
             Case{"*.c", "", "a/b.c", false, true},  // matched against the last component
             Case{"/build", "", "build", true, true},
             Case{"/build", "", "src/build", true, false},
             Case{"/build", "src", "src/build", true, true},
             Case{"/build", "src", "./src/build", true, true},
             Case{"/build", "./src", "src/build", true, true},
             Case{"build/", "", "src/deep/build", true, true},
             Case{"build/", "", "src/build", false, false},  // not a file named build
             Case{"build", "src", "src", true, false},        // never the rule's own directory
             Case{"build", "src", "srcx/build", true, false},
             Case{"build", "src", "other/build", true, false},
             Case{"a//", "", "a", true, false},  // walk paths never end in '/', so it never applies
             Case{"foo ", "", "x/foo ", false, false},  // its trailing space is dropped
             Case{"foo ", "", "x/foo", false, true},
             Case{"foo\\ ", "", "x/foo ", false, true},
             Case{"\\a.c", "", "x/a.c", false, true},  // a backslash escapes any byte
             Case{"[a\\-c].c", "", "-.c", false, true},
             Case{"[a\\-c].c", "", "b.c", false, false},
             Case{"[[:alpha:]]1/", "", "x1", true, true},
             Case{"a\\/", "", "a", true, false},  // a lone backslash is left: nothing matches, as in git
             Case{"x", "", ".", true, false},
             Case{"build", "", "src/build", true, false, 2},  // a root-level rule above the walk root
             Case{"build", "", "src/lib/build", true, true, 2},
             Case{"build", "src", "src/build", true, true, 2},  // a based rule ignores min_slashes
             Case{"*.TXT", "", "notes.txt", false, true, 0, true},
             Case{"*.TXT", "", "notes.txt", false, false, 0, false},
             Case{"a**b", "", "a/x/b", false, false},  // stored normalised to "a*b"
             Case{"src/*.c", "", "src/a.c", false, true},
             Case{"src/*.c", "", "x/src/a.c", false, false},
             Case{"**/gen", "", "x/y/gen", true, true},
             // A file above the working directory "n/sub" (as seen from its
             // directory): its wildcard patterns see the path from there.
             Case{"*/e.c", "", "e.c", false, true, 0, false, "sub"},
             Case{"*/e.c", "", "x/e.c", false, false, 0, false, "sub"},
             Case{"n/*/e.c", "", "e.c", false, true, 0, false, "n/sub"},
             Case{"n/*/e.c", "", "../other/e.c", false, true, 0, false, "n/sub"},
             Case{"n/*/e.c", "", "../../n/x/e.c", false, true, 0, false, "n/sub"},
             Case{"*/e.c", "", "../../e.c", false, false, 0, false, "sub"},  // outside the file's directory
             Case{"**/src/*.log", "", "d.log", false, true, 0, false, "src"},
             Case{"**/src/*.log", "", "src/d.log", false, true, 0, false, "src"},
             Case{"**/src/*.log", "", "x/d.log", false, false, 0, false, "src"},
         }) {
        EXPECT_EQ(matchIgnoreRule(c.fold, c.min_slashes, ruleOf(c.line, c.base, c.rebase), c.path, c.is_dir),
                  c.applies)
            << "rule '" << c.line << "' base '" << c.base << "' path '" << c.path << "'";
    }
}

}  // namespace
}  // namespace prask
