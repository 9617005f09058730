/*
 * Tests the text pass that rewrites a pattern into a simpler one, along with the scanning helpers
 * around it. A pattern first goes through the group scan, whose table of group positions and names
 * then feeds the rewrite, and the rewritten text builds up in the shared state. The cases show
 * references replaced by copies of the group's text, zero-width parts dropped, and forms that must
 * end in an error. The remaining tests call the helpers directly: literal escaping, quantifier and
 * hex scanning, literal run collection and the search for Unicode-dependent classes.
 */
#include "pattern/text/pattern_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/text/source_readers.h"

namespace prask {
namespace {

// The rewrite of a whole pattern: its text, or the error.
Result<std::string> rewrite(std::string_view pattern) {
    // The scan has to come first because the rewrite state is built with the finished table. Its
    // failure becomes Unsupported here, while errors of the rewrite itself pass through unchanged,
    // so the limit tests below can expect Bail.
    std::optional<GroupTable> table = scanPatternGroups(pattern);
    if (!table) return fail(Error::Unsupported);  // the group scan gave up
    PatternRewrite state{pattern, *table, {}, {}, 0};
    if (Error e = rewritePatternText(state, pattern, 0); e != Error::None) return fail(e);
    return state.output;
}

TEST(EscapeRegexLiteral, EscapesTheFourteenMetacharacters) {
    EXPECT_EQ(*escapeRegexLiteral("a.b"), "a\\.b");
    EXPECT_EQ(*escapeRegexLiteral("f(x)"), "f\\(x\\)");
    EXPECT_EQ(*escapeRegexLiteral("a-b"), "a-b");
    EXPECT_EQ(*escapeRegexLiteral("a#b"), "a#b");
    EXPECT_EQ(*escapeRegexLiteral("x\\y"), "x\\\\y");
    // All fourteen in one string, each with one backslash put in front, so 14 bytes become 28.
    EXPECT_EQ(*escapeRegexLiteral(".^$*+?()[\\]{|}"), "\\.\\^\\$\\*\\+\\?\\(\\)\\[\\\\\\]\\{\\|\\}");
    // The explicit length of 6 is needed because a string built from the bare literal would end at
    // the NUL. NUL, slash, space and the two bytes of a non-ASCII character pass through
    // unescaped.
    EXPECT_EQ(*escapeRegexLiteral(std::string("a\0/ \xC3\xA9", 6)), std::string("a\0/ \xC3\xA9", 6));
}

TEST(RewritePatternText, Examples) {
    struct Case {
        std::string_view pattern;
        std::string_view rewritten;
    };
    // A reference becomes a non-capturing copy of the group's body, and relative numbers count
    // back from the reference: after two groups \g{-1} is group 2 and \g{-2} is group 1. Anchors,
    // lookarounds and comments vanish. A quantifier on an anchor goes with it, as in ^*foo, or a
    // stray * would be left at the start. Atomic groups and possessive quantifiers turn into their
    // plain forms.
    const Case cases[] = {
        {"(a)\\1", "(a)(?:a)"},
        {"(?<x>ab)\\k<x>", "(ab)(?:ab)"},
        {"(?P<x>ab)(?P=x)", "(ab)(?:ab)"},
        {"(?'x'ab)\\k'x'\\k{x}\\g{x}", "(ab)(?:ab)(?:ab)(?:ab)"},
        {"(a)(b)\\g{-1}", "(a)(b)(?:b)"},
        {"(a)(b)\\g{-2}\\g1\\g{2}", "(a)(b)(?:a)(?:a)(?:b)"},
        {"^foo$", "foo"},
        {"\\bfoo\\b", "foo"},
        {"(?=x)foo", "foo"},
        {"(?<!x)foo", "foo"},
        {"(?<=x)foo(?!y)", "foo"},
        {"(?#note)foo", "foo"},
        {"^*foo", "foo"},
        {"(?>ab)", "(?:ab)"},
        {"(?:ab)+", "(?:ab)+"},
        {"a++", "a+"},
        {"a*?", "a*?"},
        {"a{2,3}+", "a{2,3}"},
        {"a{2}?", "a{2}?"},
        {"\\<word\\>", "<word>"},
        {"\\d+\\.\\w", "\\d+\\.\\w"},
        {"[\\d.-]", "[\\d.-]"},
        {"[]a]b[^]c]", "[]a]b[^]c]"},
        {"[[:alpha:]_]x", "[[:alpha:]_]x"},
        {"\\x41\\x{263a}\\pL\\p{Greek}", "\\x41\\x{263a}\\pL\\p{Greek}"},
        {"()x", "()x"},
        {"a\\Az\\z", "az"},
    };
    for (const Case& c : cases) {
        Result<std::string> got = rewrite(c.pattern);
        ASSERT_TRUE(got.has_value()) << c.pattern << ": " << errorName(got.error());
        EXPECT_EQ(*got, c.rewritten) << c.pattern;
    }
}

TEST(RewritePatternText, FormsThatBail) {
    // The error code is left open, since a pattern refused by the group scan, such as "(a", comes
    // back as Unsupported whatever the rewrite would have said. In (a\1) the group refers to
    // itself, so inlining it would have no end.
    for (std::string_view pattern :
         {"[\\e]", "(?i)abc", "(a)(?1)", "\\0", "\\e", "\\Q.\\E", "\\x4", "\\x{}", "(a\\1)", "(a)\\2", "\\g{-1}",
          "a\\", "\\p{}", "\\p1", "(a)\\g{-2}", "\\k<y>", "(?P>x)", "[a", "(a", "\\cA",
          // Classes the own engine reads otherwise than PCRE2, and a brace form
          // older PCRE2 takes as text.
          "[a&&b]", "[a--b]", "[[a]b]", "x{,3}"}) {
        Result<std::string> got = rewrite(pattern);
        EXPECT_FALSE(got.has_value()) << pattern << " gave " << got.value_or("");
    }
}

TEST(RewritePatternText, NestedInliningsStopAtFour) {
    // Groups 2 to 5 each refer to the group before; a final reference to group
    // 4 opens four inlinings, one to group 5 would need five.
    std::string chain = "(a)(\\1)(\\2)(\\3)(\\4)";
    Result<std::string> four = rewrite(chain + "\\4");
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(*four, "(a)((?:a))((?:(?:a)))((?:(?:(?:a))))((?:(?:(?:(?:a)))))(?:(?:(?:(?:a))))");
    // Group 5 already reaches the limit within the chain, as its \4 opens groups 4, 3, 2 and 1.
    // The first rewrite shows that this much passes, so the error here comes from the final \5
    // alone.
    EXPECT_EQ(rewrite(chain + "\\5").error(), Error::Bail);
}

TEST(RewritePatternText, OutputLimit) {
    // (x)\1 ... : "(x)" + n copies of "(?:x)".
    auto pattern = [](size_t copies) {
        std::string text = "(x)";
        // A reference costs two bytes in the pattern but five in the output.
        for (size_t i = 0; i < copies; ++i) text += "\\1";
        return text;
    };
    // 3 + 5n bytes: exactly 8,192 for a tail of 8,192 - 3 - 5n literal bytes.
    std::string exact = pattern(1000) + std::string(8192 - 3 - 5000, 'y');
    Result<std::string> ok = rewrite(exact);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 8192u);
    EXPECT_EQ(rewrite(exact + "y").error(), Error::Bail);
    // 3 + 5 * 1,700 = 8,503 bytes, over the limit through inlined copies alone, although the
    // pattern is just 3,403 bytes long.
    EXPECT_EQ(rewrite(pattern(1700)).error(), Error::Bail);
}

TEST(ScanPatternGroups, GivesUpOnWhatItCannotNumber) {
    // Neither (?: nor the parenthesis in the class at offset 15 nor the escaped one at 18 takes a
    // number, which leaves two groups. body_end is the offset of the closing parenthesis, 19 for
    // the outer group, and body_start of the named group is 12, just past (?<n>.
    std::optional<GroupTable> table = scanPatternGroups("(a(?:b)(?<n>c)[(]\\()");
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->groups.size(), 2u);
    EXPECT_EQ(table->groups[0].open, 0u);
    EXPECT_EQ(table->groups[0].body_end, 19u);
    EXPECT_EQ(table->groups[1].body_start, 12u);
    ASSERT_EQ(table->names.size(), 1u);
    EXPECT_EQ(table->names[0].name, "n");
    EXPECT_EQ(table->names[0].number, 2u);

    std::string many;
    for (int i = 0; i < 33; ++i) many += "(a)";
    EXPECT_FALSE(scanPatternGroups(many).has_value());
    // Cutting three bytes removes one (a), so 32 groups still fit where 33 do not.
    EXPECT_TRUE(scanPatternGroups(many.substr(3)).has_value());
    for (std::string_view pattern : {"a)", "(a", "(?i)a", "(?#x", "(?<n", "(*ACCEPT)a", "(?|a)"}) {
        EXPECT_FALSE(scanPatternGroups(pattern).has_value()) << pattern;
    }
}

TEST(Quantifiers, ClassifyAndSkip) {
    struct Case {
        std::string_view text;
        size_t end;
        QuantifierKind kind;
    };
    // The end offset includes a lazy or possessive suffix, so {2,}? ends at 5, and it stays at the
    // start when there is no quantifier. A missing lower bound counts as zero, which makes {,5}
    // optional. A count too long for a 64-bit integer is still skipped whole and classed as
    // Optional, which promises less than AtLeastOnce.
    const Case cases[] = {
        {"{0,5}", 5, QuantifierKind::Optional},   {"{3}", 3, QuantifierKind::AtLeastOnce},
        {"{,5}", 4, QuantifierKind::Optional},    {"{}", 0, QuantifierKind::None},
        {"{12", 0, QuantifierKind::None},         {"{2,}?", 5, QuantifierKind::AtLeastOnce},
        {"*+", 2, QuantifierKind::Optional},      {"+?", 2, QuantifierKind::AtLeastOnce},
        {"?", 1, QuantifierKind::Optional},       {"x", 0, QuantifierKind::None},
        {"{99999999999999999999999}", 25, QuantifierKind::Optional},
        {"{a}", 0, QuantifierKind::None},
    };
    for (const Case& c : cases) {
        Quantifier q = classifyQuantifier(c.text, 0);
        EXPECT_EQ(q.end, c.end) << c.text;
        EXPECT_EQ(q.kind, c.kind) << c.text;
        EXPECT_EQ(skipQuantifier(c.text, 0), c.end) << c.text;
    }
    // The scan starts after the \x and returns the offset behind the escape, including the closing
    // brace. Two digits are required without braces, at least one within them.
    EXPECT_EQ(scanHexEscape("41", 0), std::optional<size_t>(2));
    EXPECT_EQ(scanHexEscape("4", 0), std::nullopt);
    EXPECT_EQ(scanHexEscape("{aF0}", 0), std::optional<size_t>(5));
    EXPECT_EQ(scanHexEscape("{}", 0), std::nullopt);
    EXPECT_EQ(scanHexEscape("{12", 0), std::nullopt);
}

TEST(CollectLiteralByte, KeepsTheFirstLongestRun) {
    std::string_view text = "abc?de";
    LiteralRunCollector collector;
    size_t p = 0;
    while (p < text.size()) {
        uint8_t c = static_cast<uint8_t>(text[p]);
        // The byte at p is passed with the offset behind it, where a quantifier may follow, and
        // the result is the next unread offset. For c at 2 the call sees ? at 3, drops c, ends the
        // run "ab" and returns 4.
        p = collectLiteralByte(collector, c, text, p + 1);
        if (p == 2) {
            EXPECT_EQ(collector.current, "ab");
        }
    }
    EXPECT_EQ(collector.best, "ab");
    EXPECT_EQ(collector.current, "de");
    // The last run is still open when the text ends, so it must be closed before best is final.
    // "de" only ties with "ab", and a tie keeps the earlier run.
    collector.endRun();
    EXPECT_EQ(collector.best, "ab");

    LiteralRunCollector plus;
    std::string_view more = "xy+z";
    p = 0;
    while (p < more.size()) p = collectLiteralByte(plus, static_cast<uint8_t>(more[p]), more, p + 1);
    plus.endRun();
    EXPECT_EQ(plus.best, "xy");  // y+ keeps y and ends the run
}

TEST(UnicodeDependentClasses, Detection) {
    for (std::string_view pattern : {"\\w+", "a\\Sb", "[\\d]", "\\p{L}", "[[:alpha:]]", "\\P{Greek}"}) {
        EXPECT_TRUE(usesUnicodeDependentClasses(pattern)) << pattern;
    }
    // The second pattern is an escaped backslash followed by a plain w. \b does not count as a
    // class here, and [:alpha: without its outer brackets is no POSIX class.
    for (std::string_view pattern : {"abc", "\\\\w", "[a-z]+", "\\bfoo\\b", "[:alpha:"}) {
        EXPECT_FALSE(usesUnicodeDependentClasses(pattern)) << pattern;
    }
}

}  // namespace
}  // namespace prask
