/*
 * Checks the translation of parsed patterns into PositionPrograms: the exact ops and positions for
 * accepted shapes, the reason given for declined ones, and the footprint on both sides of its
 * limit. The tests share compile(), which parses and compiles in one step, and opsOf(), which cuts
 * the op storage down to the part in use. Classes that need a formula are checked by evaluate(),
 * which interprets the formula for each byte value and is compared with the class's own set.
 */
#include "pattern/position_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/pattern_parser.h"

namespace prask {
namespace {

using Compiled = std::expected<PositionProgram, PositionDecline>;

Compiled compile(const std::string& pattern, bool unicode = false, bool newline_ok = false) {
    auto tree = parsePattern(pattern, ParseOptions{.unicode = unicode});
    EXPECT_TRUE(tree) << pattern;
    // The reason is arbitrary: the parse failure has been reported above, and returning here keeps
    // the failed result from being dereferenced.
    if (!tree) return std::unexpected(PositionDecline::TooBig);
    return compilePositionProgram(tree->root, newline_ok, unicode);
}

std::vector<PositionOp> opsOf(const PositionProgram& program) {
    // Only the first op_count entries belong to the program, so anything after them has to stay
    // out of comparisons.
    return {program.ops.begin(), program.ops.begin() + program.op_count};
}

using K = PositionOpKind;

TEST(PositionProgram, WordBetweenBoundaries) {
    auto program = compile("\\bfoo\\b");
    ASSERT_TRUE(program);
    // The fields are kind, class, count and first position. The two o's merge into one Run over
    // positions 2 and 3, which puts the closing boundary at 4, and that boundary reuses class 0
    // from the opening one.
    std::vector<PositionOp> expected{{K::WordBoundary, 0, 0, 0}, {K::Run, 1, 1, 1}, {K::Run, 2, 2, 2},
                                     {K::WordBoundary, 0, 0, 4}};
    EXPECT_EQ(opsOf(*program), expected);
    EXPECT_EQ(program->class_count, 3);
    EXPECT_EQ(program->position_count, 5);
    EXPECT_EQ(program->class_tests[0].kind, ClassTestKind::FourRanges);
    EXPECT_EQ(program->class_tests[1].kind, ClassTestKind::Byte);
    EXPECT_EQ(positionFootprint(*program), 2224u);
    EXPECT_EQ(compile("\\bfoo\\b", true).error(), PositionDecline::UnicodeWord);
    EXPECT_EQ(compile("\\p{Greek}x", true).error(), PositionDecline::UnicodeClass);
}

TEST(PositionProgram, ShapesThatCompile) {
    auto anchored = compile("^a$");
    ASSERT_TRUE(anchored);
    std::vector<PositionOp> expected{{K::Start, 0, 0, 0}, {K::Run, 1, 1, 1}, {K::End, 0, 0, 2}};
    EXPECT_EQ(opsOf(*anchored), expected);
    EXPECT_EQ(anchored->position_count, 2);

    auto long_optional = compile("xa{0,40}");
    ASSERT_TRUE(long_optional);
    // One optional op covers at most 32 repeats here, so 40 splits into 32 and 8; the second
    // starts at 1 + 32 = 33.
    expected = {{K::Run, 0, 1, 0}, {K::OptionalRun, 1, 32, 1}, {K::OptionalRun, 1, 8, 33}};
    EXPECT_EQ(opsOf(*long_optional), expected);
    EXPECT_EQ(long_optional->position_count, 41);

    auto digits = compile("\\d{2,4}");
    ASSERT_TRUE(digits);
    // The two required digits form a Run, and the two that may follow form an OptionalRun of the
    // same class from position 2.
    expected = {{K::Run, 0, 2, 0}, {K::OptionalRun, 0, 2, 2}};
    EXPECT_EQ(opsOf(*digits), expected);

    auto four = compile("a|b|c|d");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->branch_count, 4);
    EXPECT_TRUE(compile("xa{0,62}b"));  // 64 positions

    auto plus = compile("a+b*");
    ASSERT_TRUE(plus);
    expected = {{K::Run, 0, 1, 0}, {K::Star, 0, 1, 1}, {K::Star, 1, 1, 2}};
    EXPECT_EQ(opsOf(*plus), expected);
}

TEST(PositionProgram, DeclinesByReason) {
    std::string wide = "a";
    // Adds 259 branches to the first one. The total of 260 would become 4 in an 8-bit counter,
    // which is a branch count that compiles.
    for (int i = 1; i < 260; ++i) wide += "|a" + std::to_string(i % 10);
    const std::pair<std::string, PositionDecline> cases[] = {
        {"(a|b)c", PositionDecline::NestedAlternation},
        {"(a+)*", PositionDecline::NestedRepeat},
        {"(ab)*", PositionDecline::UnsupportedRepeat},
        {"(ab)?", PositionDecline::UnsupportedRepeat},
        {"a{0,3}", PositionDecline::EmptyBranch},
        {"a|b|c|d|e", PositionDecline::TooBig},
        {wide, PositionDecline::TooBig},  // 260 branches do not wrap to 4
        {"ababababababababababababa", PositionDecline::TooBig},
        {"xa{0,63}b", PositionDecline::TooBig},
        {"abcdefg", PositionDecline::TooBig},
        {"a\\s", PositionDecline::NewlineClass},
        {"a\\Wb", PositionDecline::NewlineClass},
    };
    for (const auto& [pattern, reason] : cases) {
        auto program = compile(pattern);
        ASSERT_FALSE(program) << pattern;
        EXPECT_EQ(program.error(), reason) << pattern;
    }
    // With newline_ok set, the pattern declined above for its newline class is accepted.
    EXPECT_TRUE(compile("a\\s", false, true));
}

TEST(PositionProgram, FootprintSteps) {
    // Footprints move in steps of 8: these are the last one inside the limit and the first above it.
    auto at_limit = compile("[a-c][a-cx-z]{0,60}");
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(positionFootprint(*at_limit), kMaxPositionFootprint);
    // Going past the limit does not make compilation fail, so a caller has to compare the
    // footprint itself.
    auto above = compile("x[a-ce-gi-k]{0,57}[a-ce-gi-k]*");
    ASSERT_TRUE(above);
    EXPECT_EQ(positionFootprint(*above), kMaxPositionFootprint + 8);
}

// Evaluates a formula operand on a byte.
bool evaluate(const ClassTest& test, uint8_t operand, uint8_t byte) {
    if (operand < 8) return (byte >> operand) & 1;
    if (operand < 16) return !((byte >> (operand - 8)) & 1);
    if (operand == kOperandFalse) return false;
    if (operand == kOperandTrue) return true;
    // The remaining operands are node indexes offset by kOperandNode, so the two constants must be
    // ruled out first. The recursion ends only if the nodes form no cycle.
    const BitFormulaNode& node = test.nodes[operand - kOperandNode];
    bool left = evaluate(test, node.left, byte);
    bool right = evaluate(test, node.right, byte);
    return node.is_and ? left && right : left || right;
}

TEST(PositionProgram, ClassFormulas) {
    // Five runs or more need a formula; every formula agrees with its set.
    std::string evens = "[";
    for (unsigned b = 0x20; b < 0x7F; b += 2) {
        evens += std::string("\\x") + "0123456789ABCDEF"[b >> 4] + "0123456789ABCDEF"[b & 15];
    }
    evens += "]";
    for (const std::string& pattern : {std::string("[02468]"), evens}) {
        auto program = compile(pattern + "x");
        ASSERT_TRUE(program) << pattern;
        const ClassTest& test = program->class_tests[0];
        ASSERT_EQ(test.kind, ClassTestKind::Formula) << pattern;
        EXPECT_LE(test.node_count, kMaxFormulaNodes);
        // Every byte is tried, not just the members, because a wrong formula could also accept
        // bytes outside the set.
        for (unsigned b = 0; b < 256; ++b) {
            EXPECT_EQ(evaluate(test, test.root, uint8_t(b)), program->classes[0].contains(uint8_t(b))) << pattern << b;
        }
    }
    // These letters take more nodes than a class may.
    EXPECT_EQ(compile("[abdhpx]y").error(), PositionDecline::TooBig);
    // The runs are a-c, e-g, i-k, m-o and q: five, one too many for a FourRanges test.
    EXPECT_EQ(compile("[a-ce-gi-km-oq]y").error(), PositionDecline::TooBig);
}

}  // namespace
}  // namespace prask
