/*
 * Checks that the compiled form of an ignore list gives the same answer as trying its rules one by
 * one. Rule text is parsed by rulesOf, compiled, and looked up by path; the result is the index of
 * the deciding rule or nullopt, and lastApplyingRule works out the same index by brute force.
 * Small lists with known winners come first, then random lists compared against the brute-force
 * answer, and at the end the literal parts of globs and an extremely long line. One difference
 * between the two forms is intended and has its own test, and the random test leaves such paths
 * out.
 */
#include "corpus/ignore_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace prask {
namespace {

// The index of a rule in the result is what the tests compare; in these texts every line gives one
// rule, so it is also the line's position counted from 0.
std::vector<IgnoreRule> rulesOf(std::string_view text, bool git_sourced = false, std::string_view rebase = {}) {
    std::vector<IgnoreRule> rules;
    appendIgnoreRules(rules, text, "", rebase, git_sourced);
    return rules;
}

// The meaning the compiled matcher must keep: every rule tried in order, the
// last one that applies wins.
std::optional<uint32_t> lastApplyingRule(std::span<const IgnoreRule> rules, std::string_view path, bool is_dir,
                                         bool leave_out_git) {
    // A later match overwrites an earlier one, so the whole list is always walked. Skipped git
    // rules still count in i, which keeps the index comparable with a matcher compiled without
    // them.
    std::optional<uint32_t> winner;
    for (uint32_t i = 0; i < rules.size(); ++i) {
        if (leave_out_git && rules[i].git_sourced) continue;
        if (matchIgnoreRule(false, 0, rules[i], path, is_dir)) winner = i;
    }
    return winner;
}

TEST(CompileIgnoreMatcher, SortsRulesIntoNamesExtensionsAndGlobs) {
    auto rules = rulesOf("Makefile\n*.c\n*.tar.gz\nsrc/*.c\na\\b\nbuild/\n*.o/\n*.\n?.c\n*.c\n");
    auto matcher = compileIgnoreMatcher(rules, false);
    ASSERT_TRUE(matcher.has_value());
    EXPECT_EQ(matcher->names.size(), 2u);  // Makefile, build
    // "build/" fills only the directory slot of its name, so a plain file called "build" finds
    // nothing there.
    EXPECT_TRUE(matcher->names.at("build").dir_present);
    EXPECT_FALSE(matcher->names.at("build").any_present);
    ASSERT_EQ(matcher->extensions.size(), 2u);
    EXPECT_EQ(matcher->extensions.at("c").any_index, 9u);  // the later "*.c" wins its slot
    EXPECT_TRUE(matcher->extensions.at("o").dir_present);
    EXPECT_EQ(matcher->globs, (std::vector<uint32_t>{2, 3, 4, 7, 8}));
}

TEST(LookupIgnoreMatcher, FindsTheLastApplyingRule) {
    auto rules = rulesOf("*.log\n!keep.log\nbuild/\nsrc/**/gen\n*.c\n!main.*\nlib\n/doc/html\n");
    auto matcher = compileIgnoreMatcher(rules, false);
    ASSERT_TRUE(matcher.has_value());
    struct Case {
        std::string_view path;
        bool is_dir;
        std::optional<uint32_t> winner;
    };
    // The winner can be a negated rule; the lookup reports only its index. "main.c" matches both
    // "*.c" (4) and "!main.*" (5), which sit in different parts of the matcher, so the higher
    // index must win across them. "gen" alone finds nothing because a rule with a slash inside is
    // tied to its base.
    for (const Case& c : {Case{"a.log", false, 0}, Case{"x/keep.log", false, 1}, Case{"build", true, 2},
                          Case{"build", false, std::nullopt}, Case{"src/a/b/gen", true, 3}, Case{"gen", true, std::nullopt},
                          Case{"x/a.c", false, 4}, Case{"main.c", false, 5}, Case{"lib", false, 6},
                          Case{"x/main.log", false, 5}, Case{"README", false, std::nullopt},
                          Case{"doc/html", true, 7}, Case{"x/doc/html", true, std::nullopt}}) {
        EXPECT_EQ(lookupIgnoreMatcher(*matcher, c.path, c.is_dir), c.winner) << c.path;
        EXPECT_EQ(lastApplyingRule(rules, c.path, c.is_dir, false), c.winner) << c.path;
    }
}

TEST(LookupIgnoreMatcher, LeavesOutGitRulesInTheSecondSlot) {
    std::vector<IgnoreRule> rules = rulesOf("*.log\n", true);
    appendIgnoreRules(rules, "!keep.log\n", "", "", false);
    appendIgnoreRules(rules, "keep.log\n", "", "", true);
    auto all = compileIgnoreMatcher(rules, false);
    auto withoutGit = compileIgnoreMatcher(rules, true);
    ASSERT_TRUE(all && withoutGit);
    EXPECT_EQ(lookupIgnoreMatcher(*all, "keep.log", false), 2u);
    // The answer is 1, not 0: indexes refer to the full list even when the git rules are left out.
    EXPECT_EQ(lookupIgnoreMatcher(*withoutGit, "keep.log", false), 1u);
    EXPECT_EQ(lookupIgnoreMatcher(*withoutGit, "a.log", false), std::nullopt);
}

// The one place where the compiled form differs from trying rules in order:
// ".c" has no extension, so "*.c" is not found for it through the hash.
TEST(LookupIgnoreMatcher, DotNameIsNotAnExtension) {
    auto rules = rulesOf("*.c\n");
    auto matcher = compileIgnoreMatcher(rules, false);
    ASSERT_TRUE(matcher.has_value());
    EXPECT_EQ(lookupIgnoreMatcher(*matcher, "src/.c", false), std::nullopt);
    EXPECT_EQ(lastApplyingRule(rules, "src/.c", false, false), 0u);
    // The last dot of "..c" is not the first character of the name, so "c" counts as its
    // extension.
    EXPECT_EQ(lookupIgnoreMatcher(*matcher, "src/..c", false), 0u);
    EXPECT_EQ(lookupIgnoreMatcher(*matcher, "src/.x.c", false), 0u);
}

TEST(LookupIgnoreMatcher, AgreesWithRuleByRuleOnRandomLists) {
    // A fixed seed, so a failing list comes up again on the next run.
    std::mt19937 rng(7);
    auto pick = [&](const std::vector<std::string_view>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const std::vector<std::string_view> ruleParts = {"a",   "b",    "src", "x.c",  "y.o",   ".c",    "*.c",  "*.o",
                                                     "*",   "?",    "[ab]", "**",  "*.tar", "a*",    "*.b.c", "lib",
                                                     "\\a", "a*b", "*b.c", "?.c", "x[!a]c", "[]a]", "a[b", "**b"};
    const std::vector<std::string_view> pathParts = {"a",   "b",     "src", "x.c",   "y.o", ".c",  "a.b.c",
                                                     "lib", "q.tar", "ab",  "\\a",   "o",   "c.o", ".o.c",
                                                     "xbc", "a[b",   "]",   "bb.c"};
    int compared = 0, found = 0, above = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int count = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int r = 0; r < count; ++r) {
            if (chance(25)) text += '!';
            if (chance(20)) text += '/';
            text += pick(ruleParts);
            while (chance(25)) {
                text += '/';
                text += pick(ruleParts);
            }
            if (chance(25)) text += '/';
            text += '\n';
        }
        // Some lists as a file above the working directory gives them: rules
        // whose wildcards keep their file's directory.
        const std::string_view rebase = chance(30) ? pick({"src", "a/b"}) : std::string_view();
        std::vector<IgnoreRule> rules = rulesOf(text, false, rebase);
        for (IgnoreRule& rule : rules) {
            // Mixes the two origins within one list, so the matcher without git rules has to skip
            // rules between those it keeps.
            rule.git_sourced = chance(30);
            above += !rule.above.empty();
        }
        auto all = compileIgnoreMatcher(rules, false);
        auto withoutGit = compileIgnoreMatcher(rules, true);
        ASSERT_TRUE(all && withoutGit);
        for (int p = 0; p < 20; ++p) {
            std::string path(chance(10) ? "../" : "");
            path += pick(pathParts);
            while (chance(40)) {
                path += '/';
                path += pick(pathParts);
            }
            // Without a slash rfind gives npos, and adding 1 wraps to 0, so the name is the whole
            // path.
            std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
            // Leaves out names whose only dot comes first, such as ".c", where the two forms
            // differ on purpose. ".o.c" has a second dot and stays in.
            if (name.starts_with('.') && name.find('.', 1) == std::string_view::npos) continue;
            bool is_dir = chance(50);
            auto expected = lastApplyingRule(rules, path, is_dir, false);
            ASSERT_EQ(lookupIgnoreMatcher(*all, path, is_dir), expected) << text << "path " << path;
            ASSERT_EQ(lookupIgnoreMatcher(*withoutGit, path, is_dir), lastApplyingRule(rules, path, is_dir, true))
                << text << "path " << path;
            ++compared;
            found += expected.has_value();
        }
    }
    // 3000 rounds of 20 paths make 60,000 tries. About one in 18 ends in ".c" and is skipped,
    // which leaves roughly 56,700.
    EXPECT_GT(compared, 40000);
    EXPECT_GT(found, compared / 4);  // the lists do decide about many paths
    EXPECT_GT(above, 500);
}

// What any text a glob matches must hold (the random check against the
// matcher is with the glob tests): classes, '?' and star runs cut the literal
// runs, and a '/' after a double star may be skipped.
TEST(GlobLiterals, PrefixInfixAndSuffix) {
    struct Case {
        std::string_view pattern, prefix, infix, suffix;
    };
    for (const Case& c : {Case{"ab*cd?efg[x]h**/ij", "ab", "efg", "ij"}, Case{"Makefile", "Makefile", "", "Makefile"},
                          Case{"*.tab.[ch]", "", ".tab.", ""}, Case{"**/gen", "", "", "gen"},
                          Case{"a[b", "a", "", "b"}, Case{"[]a]x", "", "", "x"}}) {
        GlobLiterals literals = globLiterals(c.pattern);
        EXPECT_EQ(literals.prefix, c.prefix) << c.pattern;
        EXPECT_EQ(literals.infix, c.infix) << c.pattern;
        EXPECT_EQ(literals.suffix, c.suffix) << c.pattern;
    }
}

// A line of 200,000 stars goes through parsing, compiling and lookup.
TEST(LookupIgnoreMatcher, HostileLineDoesNotCrash) {
    std::string text = std::string(200000, '*') + "\n*a*a*a*a*a*a*a*a*b\n";
    auto rules = rulesOf(text);
    auto matcher = compileIgnoreMatcher(rules, false);
    ASSERT_TRUE(matcher.has_value());
    // The second rule needs a final "b" that the path lacks, and its many stars can split 300
    // letters in a huge number of ways, so the lookup must give up on it in reasonable time. Rule
    // 0 then decides.
    EXPECT_EQ(lookupIgnoreMatcher(*matcher, std::string(300, 'a'), false), 0u);
}

}  // namespace
}  // namespace prask
