/*
 * Checks the pattern parser from the outside: a pattern and its flags go in, and the resulting
 * tree is compared as dumped text, or the error by its name. Tables hold the accepted and refused
 * spellings. Where a dump would be too long to write down, a membership test asks whether one code
 * point belongs to the parsed class. Other cases push nesting, length and node sharing to sizes
 * where unbounded recursion or copying would show. The last test runs the same parsing through the
 * probe program and checks its output, error text and exit status.
 */
#include "pattern/syntax/pattern_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/syntax_dump.h"

namespace prask {
namespace {

// Flags as letters: i case-insensitive, m multi-line, s dot-all, u Unicode, x extended, w whole word,
// c strip CR.
ParseOptions optionsOf(std::string_view flags) {
    // Options start at their defaults, so a letter that is absent leaves its option untouched.
    ParseOptions options;
    for (char flag : flags) {
        switch (flag) {
            case 'i': options.case_insensitive = true; break;
            case 'm': options.multi_line = true; break;
            case 's': options.dot_all = true; break;
            case 'u': options.unicode = true; break;
            case 'x': options.extended = true; break;
            case 'w': options.whole_word = true; break;
            case 'c': options.strip_cr = true; break;
            // An unknown letter marks the test as failed but does not stop the loop, so a mistyped
            // flag in a table row cannot pass unnoticed.
            default: ADD_FAILURE() << "flag " << flag;
        }
    }
    return options;
}

// Folds both outcomes into one string: the dump of the tree, or the name of the error. A table can
// therefore expect "BadPattern" in the same column as a tree, as the row for a{,2} does.
std::string parsed(std::string_view pattern, std::string_view flags = "") {
    Result<SyntaxTree> tree = parsePattern(pattern, optionsOf(flags));
    if (!tree) return std::string(errorName(tree.error()));
    return dumpSyntaxTree(tree->root);
}

struct TreeCase {
    std::string_view pattern;
    std::string_view flags;
    std::string_view tree;
};

// Newline handling explains many rows. Without multi-line, the dot and negated bracket classes
// leave out 0A, and dot-all alone does not bring it back: '.' gives 00-09 0B-FF under both "" and
// "s", and 00-FF under "sm". For [^a], "m" is enough. Stripping CR takes out 0D as well, so \r
// under "c" becomes a class with no members rather than an error.
TEST(PatternParser, Trees) {
    // The dump has one node per line, with children two spaces deeper. '@1' after a node labels
    // it, and a bare '@1' is a further reference to that same node. Sequences nest to the left, so
    // a{3} is concat(concat(a, a), a) over a single node for a. The optional copies of a{1,3}?
    // nest inside each other instead: the third copy can be reached only through the second.
    const TreeCase cases[] = {
        {"", "", "empty\n"},
        {"a|", "", "alternate\n  byte_class 61\n  empty\n"},
        {"a|b|c", "", "alternate\n  alternate\n    byte_class 61\n    byte_class 62\n  byte_class 63\n"},
        {"()", "", "capture 1\n  empty\n"},
        {"(?<n>a)(b)", "", "concat\n  capture 1\n    byte_class 61\n  capture 2\n    byte_class 62\n"},
        {"(?P<n>a)", "", "capture 1\n  byte_class 61\n"},
        {"(?<>a)", "", "capture 1\n  byte_class 61\n"},
        {"(?:a)", "", "byte_class 61\n"},
        // Counted repetition shares the repeated node.
        {"a{3}", "", "concat\n  concat\n    byte_class 61 @1\n    @1\n  @1\n"},
        {"a{0}", "", "empty\n"},
        {"a{0,0}", "", "empty\n"},
        {"a{2,}", "", "concat\n  concat\n    byte_class 61 @1\n    @1\n  star\n    @1\n"},
        {"a{1,3}?", "",
         "concat\n  byte_class 61 @1\n  optional lazy\n    concat\n      @1\n      optional lazy\n        @1\n"},
        {"a{,2}", "", "BadPattern"},
        {"a**", "", "star\n  star\n    byte_class 61\n"},
        {"a*+", "", "plus\n  star\n    byte_class 61\n"},
        {"a+?", "", "plus lazy\n  byte_class 61\n"},
        {"a{2}+", "", "plus\n  concat\n    byte_class 61 @1\n    @1\n"},
        {"\\{", "", "byte_class 7B\n"},
        // Flags.
        {"(?i:ab)", "", "concat\n  byte_class 41 61\n  byte_class 42 62\n"},
        {"(?i:(?i:a))", "", "byte_class 41 61\n"},
        {"(?s-x:.)", "", "byte_class 00-09 0B-FF\n"},
        {"(?s:.)", "m", "byte_class 00-FF\n"},
        {"(?x: a )b", "", "concat\n  byte_class 61\n  byte_class 62\n"},
        {"(?u:é)", "", "code_point_class U+00E9\n"},
        {"(?-u:é)", "u", "concat\n  byte_class C3\n  byte_class A9\n"},
        // Anchors and word assertions.
        {"^$", "", "concat\n  line_start\n  line_end\n"},
        {"\\A\\z\\Z", "", "concat\n  concat\n    line_start\n    line_end\n  line_end\n"},
        {"\\A\\z", "m", "concat\n  text_start\n  text_end\n"},
        {"\\b\\B\\<\\>", "",
         "concat\n  concat\n    concat\n      word_look 6\n      word_look 9\n    word_look 2\n  word_look 4\n"},
        {"\\b{start}\\b{end}", "", "concat\n  word_look 2\n  word_look 4\n"},
        {"\\b{start-half}", "", "word_look 3\n"},
        {"\\b{end-half}", "", "word_look 5\n"},
        {"\\b{2}", "", "concat\n  word_look 6 @1\n  @1\n"},
        {"ab", "w",
         "concat\n  word_look 3\n  concat\n    concat\n      byte_class 61\n      byte_class 62\n    word_look 5\n"},
        // Extended mode and comments.
        {"a b # c\nd", "x", "concat\n  concat\n    byte_class 61\n    byte_class 62\n  byte_class 64\n"},
        {"a {2}", "x", "concat\n  byte_class 61 @1\n  @1\n"},
        {"a{ 2}", "x", "BadPattern"},
        {"a b", "", "concat\n  concat\n    byte_class 61\n    byte_class 20\n  byte_class 62\n"},
        {"a(?#note)b", "", "concat\n  byte_class 61\n  byte_class 62\n"},
        {"a(?#note)*", "", "star\n  byte_class 61\n"},
        // The dot.
        {".", "", "byte_class 00-09 0B-FF\n"},
        {".", "s", "byte_class 00-09 0B-FF\n"},
        {".", "m", "byte_class 00-09 0B-FF\n"},
        {".", "sm", "byte_class 00-FF\n"},
        {".", "u", "code_point_class U+0000-U+0009 U+000B-U+10FFFF\n"},
        // Literals beyond ASCII.
        {"é", "u", "code_point_class U+00E9\n"},
        {"é", "", "concat\n  byte_class C3\n  byte_class A9\n"},
        {"\xE9", "", "byte_class E9\n"},
        {"\xE9", "u", "byte_class E9\n"},
        {"\xC3\xA9\xA9", "u", "concat\n  code_point_class U+00E9\n  byte_class A9\n"},
        // Case folding.
        {"k", "iu", "code_point_class U+004B U+006B U+212A\n"},
        {"k", "i", "byte_class 4B 6B\n"},
        {"[^a]", "i", "byte_class 00-09 0B-40 42-60 62-FF\n"},
        {"(?i:[^a])", "", "byte_class 00-09 0B-40 42-60 62-FF\n"},
        {"[^a]", "uc", "code_point_class U+0000-U+0009 U+000B-U+000C U+000E-U+0060 U+0062-U+10FFFF\n"},
        {"\\r.", "c", "concat\n  byte_class\n  byte_class 00-09 0B-0C 0E-FF\n"},
        // Bracket classes.
        {"[a-z&&[^aeiou]]", "", "byte_class 62-64 66-68 6A-6E 70-74 76-7A\n"},
        {"[a-z&&[^aeiou]]", "u", "byte_class 62-64 66-68 6A-6E 70-74 76-7A\n"},
        {"[a-c~~b-d]", "", "byte_class 61 64\n"},
        {"[a-c~~b-d]", "u", "byte_class 61 64\n"},
        {"[a-z&&b-y--c]", "", "byte_class 62 64-79\n"},
        {"[a-z&&b-y--c]", "u", "byte_class 62 64-79\n"},
        {"[--a]", "", "byte_class\n"},
        {"[]a]", "", "byte_class 5D 61\n"},
        {"[]a]", "u", "byte_class 5D 61\n"},
        {"[^]a]", "", "byte_class 00-09 0B-5C 5E-60 62-FF\n"},
        {"[a-]", "", "byte_class 2D 61\n"},
        {"[[:a]]", "", "byte_class 3A 61\n"},
        {"[[:alpha:][:digit:]]", "", "byte_class 30-39 41-5A 61-7A\n"},
        {"[[:^alpha:]]", "", "byte_class 00-09 0B-40 5B-60 7B-FF\n"},
        {"[[:^alpha:]]", "m", "byte_class 00-40 5B-60 7B-FF\n"},
        {"[^a]", "", "byte_class 00-09 0B-60 62-FF\n"},
        {"[^a]", "m", "byte_class 00-60 62-FF\n"},
        {"[\\d.-]", "", "byte_class 2D-2E 30-39\n"},
        {"[\\d--5]", "", "byte_class 30-34 36-39\n"},
        {"[é]", "", "byte_class A9 C3\n"},
        {"[é-ë]", "u", "code_point_class U+00E9-U+00EB\n"},
        {"[\\xFF]", "u", "code_point_class U+00FF\n"},
        {"[\xE9]", "u", "code_point_class U+00E9\n"},
        // Escapes.
        {"\\0", "", "byte_class 00\n"},
        {"\\012", "", "byte_class 0A\n"},
        {"[\\12]", "", "byte_class 0A\n"},
        {"\\377", "", "byte_class FF\n"},
        {"\\x{e9}", "", "concat\n  byte_class C3\n  byte_class A9\n"},
        {"\\xE9", "", "byte_class E9\n"},
        {"[\\xE9]", "", "byte_class E9\n"},
        {"\\x{e9}", "u", "code_point_class U+00E9\n"},
        {"\\xE9", "u", "code_point_class U+00E9\n"},
        {"\\N{BEL}", "", "byte_class 07\n"},
        {"\\N{bel}", "", "byte_class 07\n"},
        {"\\N{LATIN SMALL LETTER E WITH ACUTE}", "", "concat\n  byte_class C3\n  byte_class A9\n"},
        {"\\n\\t\\a\\f\\v\\r", "",
         "concat\n  concat\n    concat\n      concat\n        concat\n          byte_class 0A\n          byte_class 09\n"
         "        byte_class 07\n      byte_class 0C\n    byte_class 0B\n  byte_class 0D\n"},
        {"\\d", "", "byte_class 30-39\n"},
        {"\\D", "", "byte_class 00-2F 3A-FF\n"},
        {"\\w", "", "byte_class 30-39 41-5A 5F 61-7A\n"},
        {"\\s", "u", "code_point_class U+0009-U+000D U+0020 U+0085 U+00A0 U+1680 U+2000-U+200A U+2028-U+2029 "
                     "U+202F U+205F U+3000\n"},
        {"\\.\\*\\ ", "", "concat\n  concat\n    byte_class 2E\n    byte_class 2A\n  byte_class 20\n"},
    };
    for (const TreeCase& c : cases) {
        // A mismatch does not end the loop, so one run reports every failing row, and the message
        // names the pattern and flags because the rows have no other label.
        EXPECT_EQ(parsed(c.pattern, c.flags), c.tree) << "pattern '" << c.pattern << "' flags " << c.flags;
    }
}

// The spellings agree because each yields the value 0x41: octal 101 is 64 + 1 = 65, which is hex
// 41. Under Unicode the result is still a byte class; a class confined to ASCII keeps that form,
// while é becomes a code point class.
TEST(PatternParser, EveryEscapeOfAIsTheByte) {
    for (std::string_view pattern : {"A", "\\x41", "\\u0041", "\\U00000041", "\\x{41}", "\\u{41}", "\\101",
                                     "\\x{000041}", "\\N{LATIN CAPITAL LETTER A}"}) {
        EXPECT_EQ(parsed(pattern), "byte_class 41\n") << pattern;
        EXPECT_EQ(parsed(pattern, "u"), "byte_class 41\n") << pattern;
    }
}

// No expected column is needed, since every row must give the same error.
struct BadCase {
    std::string_view pattern;
    std::string_view flags;
};

TEST(PatternParser, BadPatterns) {
    // Kept in a named string declared before the table, because its row stores only a view; a
    // temporary would be gone by the time the loop reads it.
    const std::string long_name = "\\N{" + std::string(89, 'A') + "}";
    // Many rows sit just past a limit that another test accepts. a{1001} fails where a{1000}
    // parses, \400 is octal for 256 and does not fit the byte that \377 fills, and \x{110000} is
    // one above the last code point. Context matters too: \12 is refused alone but means 0A in
    // brackets. The twenty-digit counts exceed 64 bits, so a count that wrapped around while being
    // read could look small enough to accept.
    const BadCase cases[] = {
        {"a{1001}", ""}, {"a{0,1001}", ""}, {"a{3,2}", ""}, {"a{,5}", ""}, {"a{2, 3}", ""}, {"a{", ""},
        {"a{2", ""}, {"a{2,", ""}, {"a{x}", ""}, {"{", ""}, {"*a", ""}, {"+", ""}, {"?", ""}, {"(*a)", ""},
        {"a|*b", ""}, {"(?i)abc", ""}, {"(?i", ""}, {"(?-i:x)", ""}, {"(?s--x:a)", ""}, {"(?q:a)", ""},
        {"(?<=a)", ""}, {"(?<!a)", ""}, {"(?=a)", ""}, {"(?!a)", ""}, {"(?>a)", ""}, {"(?P=x)", ""},
        {"(?Px)", ""}, {"(?<abc", ""}, {"(?", ""}, {"(", ""}, {"(a", ""}, {")", ""}, {"a)", ""},
        {"(?#x", ""}, {"a(?#", ""}, {"\\b{START}", ""}, {"\\b{foo}", ""}, {"\\b{start", ""}, {"\\12", ""},
        {"\\1", ""}, {"\\8", ""}, {"[\\8]", ""}, {"\\400", ""}, {"[[:ALPHA:]]", ""}, {"[[:foo:]]", ""},
        {"[]", ""}, {"[a", ""}, {"[^", ""}, {"[z-a]", ""}, {"[\\d-z]", ""}, {"[a-\\d]", ""}, {"[\\d-z]", "u"},
        {"[a-\\w]", "u"}, {"\\x{110000}", ""}, {"\\x{110000}", "u"}, {"\\x{10FFFF0}", "u"}, {"\\uD800", "u"},
        {"\\x{}", ""}, {"\\x4", ""}, {"\\xG1", ""}, {"\\u004", ""}, {"\\U0000004", ""}, {"\\U00110000", "u"},
        {"\\N{}", ""}, {"\\N", ""}, {"\\N{BEL", ""}, {"\\N{NOT A NAME}", ""}, {long_name, ""}, {"\\p", "u"},
        {"\\p1", "u"}, {"\\p{}", "u"}, {"\\p{L", "u"}, {"\\p{Latn}", "u"}, {"\\p{L}", ""}, {"\\pL", ""},
        {"\\q", ""}, {"\\", ""}, {"a\\", ""}, {"[\\<]", ""}, {"[\\>]", "u"}, {"[\\q]", "u"}, {"[\\", ""},
        {"[\\x{e9}]", ""}, {"a{99999999999999999999}", ""}, {"a{1,99999999999999999999}", ""},
        {"a{99999999999999999999,}", ""},
    };
    for (const BadCase& c : cases) {
        EXPECT_EQ(parsed(c.pattern, c.flags), "BadPattern") << "pattern '" << c.pattern << "' flags " << c.flags;
    }
}

// Membership of a code point in the one class a pattern parses to.
bool classHolds(std::string_view pattern, std::string_view flags, uint32_t code_point) {
    Result<SyntaxTree> tree = parsePattern(pattern, optionsOf(flags));
    // A parse failure is recorded here, so the false returned below cannot quietly satisfy a
    // caller that expects false.
    EXPECT_TRUE(tree.has_value()) << pattern;
    if (!tree) return false;
    // The reference points into the tree, so the tree must stay alive until the membership test is
    // done.
    const SyntaxNode& node = *tree->root;
    // The range check has to come before the cast. Without it 0x0130 would be cut to 0x30 and be
    // found in \d as the digit 0.
    if (node.kind == SyntaxKind::ByteClass) return code_point < 256 && node.bytes.contains(uint8_t(code_point));
    EXPECT_EQ(node.kind, SyntaxKind::CodePointClass) << pattern;
    return rangesContain(node.ranges, code_point);
}

// Each check picks a code point on which two rules disagree. U+0660 is a decimal digit outside
// ASCII, so \d holds it only with Unicode on, and [\w--\d] must lose it along with '5' while
// keeping letters such as U+00E9.
TEST(PatternParser, UnicodeClasses) {
    EXPECT_TRUE(classHolds("\\d", "u", 0x0660));
    EXPECT_FALSE(classHolds("\\d", "", 0x0660));
    EXPECT_EQ(parsed("\\pL", "u"), parsed("\\p{L}", "u"));
    EXPECT_TRUE(classHolds("\\P{L}", "u", '1'));
    EXPECT_FALSE(classHolds("\\P{L}", "u", '\n'));
    EXPECT_TRUE(classHolds("\\P{L}", "mu", '\n'));
    // Under Unicode without multi-line, \W leaves out the newline as \P{L} does; the byte form in
    // the next check keeps it.
    EXPECT_FALSE(classHolds("\\W", "u", '\n'));
    EXPECT_TRUE(classHolds("\\W", "", '\n'));
    EXPECT_TRUE(classHolds("[\\w--\\d]", "u", 'a'));
    EXPECT_TRUE(classHolds("[\\w--\\d]", "u", 0x00E9));
    EXPECT_FALSE(classHolds("[\\w--\\d]", "u", '5'));
    EXPECT_FALSE(classHolds("[\\w--\\d]", "u", 0x0660));
    EXPECT_FALSE(classHolds("[[:^alpha:]]", "u", '\n'));
    // The named class stays ASCII even under Unicode, so é falls in its complement although it is
    // a letter.
    EXPECT_TRUE(classHolds("[[:^alpha:]]", "u", 0x00E9));
    // Negated classes fold before they are complemented: neither case stays.
    EXPECT_FALSE(classHolds("[^k]", "iu", 'K'));
    // U+212A, the Kelvin sign, folds together with k and K, so excluding k excludes it too.
    EXPECT_FALSE(classHolds("[^k]", "iu", 0x212A));
    // Folding adds the lower-case partners to Lu first, so 'a' is already in the set when the
    // complement is taken. Complementing first would leave 'a' in.
    EXPECT_FALSE(classHolds("\\P{Lu}", "iu", 'a'));
    // Capital sigma has two lower-case forms, and folding must reach the final one, U+03C2, as
    // well.
    EXPECT_TRUE(classHolds("(?i:\\x{3a3})", "u", 0x03C2));
    EXPECT_TRUE(classHolds("s", "iu", 0x017F));
}

TEST(PatternParser, GroupNestingIsCapped) {
    // Builds balanced input, so depth 2 gives "((a))" and nothing but the depth can make it fail.
    auto nested = [](size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    EXPECT_NE(parsed(nested(kMaxGroupDepth)), "BadPattern");
    EXPECT_EQ(parsed(nested(kMaxGroupDepth + 1)), "BadPattern");
    // Far past the cap, the parser must come back with an error. One that took a stack frame per
    // opener without limit could overflow the stack before it noticed the missing closers.
    EXPECT_EQ(parsed(std::string(100000, '(')), "BadPattern");
    EXPECT_EQ(parsed(std::string(100000, '(') + std::string(100000, ')')), "BadPattern");
    EXPECT_EQ(parsed(std::string(100000, '[')), "BadPattern");
    EXPECT_EQ(parsed(std::string(100000, '['), "u"), "BadPattern");
    // Brackets are capped as well: this is kMaxGroupDepth + 1 balanced levels, so the refusal
    // comes from depth and not from a missing bracket.
    EXPECT_EQ(parsed("[" + std::string(kMaxGroupDepth, '[') + "a" + std::string(kMaxGroupDepth + 1, ']')),
              "BadPattern");
    // Nested brackets leave no trace in the tree; the levels collapse into the one class they
    // hold.
    EXPECT_EQ(parsed(std::string(kMaxGroupDepth - 1, '[') + "a" + std::string(kMaxGroupDepth - 1, ']')),
              "byte_class 61\n");
}

TEST(PatternParser, LongAndSharedPatterns) {
    // Sequences and alternatives are built in loops, and the tree passes visit a shared node once: a fold over
    // a billion references of one node is as quick as over the few nodes that exist.
    std::string literal(100000, 'a');
    EXPECT_TRUE(parsePattern(literal, optionsOf("ic")).has_value());
    std::string alternatives;
    // The trailing '|' adds an empty last alternative, as in the "a|" row, so there are 50001
    // alternatives in all.
    for (int i = 0; i < 50000; ++i) alternatives += "a|";
    EXPECT_TRUE(parsePattern(alternatives, optionsOf("iu")).has_value());
    Result<SyntaxTree> tree = parsePattern("((a{1000}){1000}){1000}", optionsOf("iuc"));
    ASSERT_TRUE(tree.has_value());
    // The pattern stands for 1000 * 1000 * 1000 repetitions, but each level needs only about a
    // thousand concat nodes over one shared operand, some 3000 in total. Copying the operand at
    // any level would break this bound at once.
    EXPECT_LT(tree->arena.nodeCount(), 10000u);
    // Each '*' wraps the node before it, as in a**, so this tree is 50000 stars deep and any pass
    // that recursed per level would be at risk.
    EXPECT_TRUE(parsePattern(std::string(50000, '*').insert(0, "a"), {}).has_value());
}

TEST(PatternParser, ProbePrintsTreesAndRejectsDeepNesting) {
    test::ProgramResult result = test::runProbe({"pattern", "parse", "--i", "--u", "k+"});
    EXPECT_EQ(result.out, "plus\n  code_point_class U+004B U+006B U+212A\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    // Extended mode drops the space, multi-line with dot-all widens the dot to 00-FF, and the word
    // assertions wrap the whole sequence.
    result = test::runProbe({"pattern", "parse", "--ww", "--x", "--m", "--s", "a ."});
    EXPECT_EQ(result.out, "concat\n  word_look 3\n  concat\n    concat\n      byte_class 61\n      byte_class 00-FF\n"
                          "    word_look 5\n");
    EXPECT_EQ(result.status, 0);

    // Past 100 levels the depth is written out instead of indented further.
    result = test::runProbe({"pattern", "parse", std::string(102, 'a')});
    // The 102 letters make 101 left-nested concats at depths 0 to 100, which puts the innermost
    // letters at depth 101. Their indent stays at 100 * 2 = 200 spaces, and the next check makes
    // sure no line goes beyond that.
    EXPECT_NE(result.out.find(std::string(200, ' ') + "(depth 101) byte_class 61\n"), std::string::npos);
    EXPECT_EQ(result.out.find(std::string(201, ' ')), std::string::npos);

    result = test::runProbe({"pattern", "parse", "(?i)abc"});
    EXPECT_EQ(result.out, "");
    // A refused pattern leaves standard output empty, so a reader of the dump never sees part of a
    // tree; the error goes to standard error with exit status 2.
    EXPECT_EQ(result.err, "prask-probe: BadPattern\n");
    EXPECT_EQ(result.status, 2);

    // The parentheses balance, so depth alone is the reason for refusal. Checking for status 2
    // also shows that the process ended normally instead of crashing on the deep input.
    result = test::runProbe({"pattern", "parse", std::string(60000, '(') + std::string(60000, ')')});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "prask-probe: BadPattern\n");
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace prask
