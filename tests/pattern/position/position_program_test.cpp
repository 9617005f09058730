/*
 * Checks how a parsed pattern becomes a PositionProgram, a flat list of ops over shared byte
 * classes, and why some patterns are declined. The tests with fixed patterns go through compile(),
 * which parses and compiles in one step, and compare either the ops in use or the reason for
 * declining. Two separate interpreters back them up: evaluate() holds class formulas against their
 * byte sets, and ProgramEvaluator holds whole programs against a reference NFA on random lines.
 * The footprint test also passes programs on to makeBitProgramRecord, which enforces the size
 * limit.
 */
#include "pattern/position/position_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/nfa/nfa_builder.h"
#include "pattern/position/bit_program_record.h"
#include "pattern/syntax/pattern_parser.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using Compiled = std::expected<PositionProgram, PositionDecline>;

// A pattern that does not parse is already reported by EXPECT_TRUE; the TooBig returned after it
// only avoids dereferencing a failed result. A mistyped pattern in a case that expects TooBig
// therefore still fails its test.
Compiled compile(const std::string& pattern, bool unicode = false, bool newline_ok = false) {
    auto tree = parsePattern(pattern, ParseOptions{.unicode = unicode});
    EXPECT_TRUE(tree) << pattern;
    if (!tree) return std::unexpected(PositionDecline::TooBig);
    // The compiler takes newline_ok before unicode, the reverse of this helper's parameters, and
    // swapped bools would build without complaint.
    return compilePositionProgram(tree->root, newline_ok, unicode);
}

std::vector<PositionOp> opsOf(const PositionProgram& program) {
    return {program.ops.begin(), program.ops.begin() + program.op_count};
}

using K = PositionOpKind;

TEST(PositionProgram, WordBetweenBoundaries) {
    auto program = compile("\\bfoo\\b");
    ASSERT_TRUE(program);
    // Each op lists its kind, class, count and first position. The opening boundary takes position
    // 0, f takes 1 and the merged oo takes 2 and 3, so the closing boundary lands on 4 and the
    // total is 5. Both boundaries share class 0.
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
    // The start anchor takes a position but the end anchor does not: its op names position 2 while
    // the total stays at 2.
    std::vector<PositionOp> expected{{K::Start, 0, 0, 0}, {K::Run, 1, 1, 1}, {K::End, 0, 0, 2}};
    EXPECT_EQ(opsOf(*anchored), expected);
    EXPECT_EQ(anchored->position_count, 2);

    auto long_optional = compile("xa{0,40}");
    ASSERT_TRUE(long_optional);
    // An optional repeat above 32 is split, here into 32 from position 1 and 8 from position 33,
    // giving 1 + 32 + 8 = 41 positions.
    expected = {{K::Run, 0, 1, 0}, {K::OptionalRun, 1, 32, 1}, {K::OptionalRun, 1, 8, 33}};
    EXPECT_EQ(opsOf(*long_optional), expected);
    EXPECT_EQ(long_optional->position_count, 41);

    auto digits = compile("\\d{2,4}");
    ASSERT_TRUE(digits);
    expected = {{K::Run, 0, 2, 0}, {K::OptionalRun, 0, 2, 2}};
    EXPECT_EQ(opsOf(*digits), expected);

    auto four = compile("a|b|c|d");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->branch_count, 4);
    EXPECT_TRUE(compile("xa{0,62}b"));  // 64 positions

    auto plus = compile("a+b*");
    ASSERT_TRUE(plus);
    // The plus has no op of its own: it becomes one required a followed by a Star of the same
    // class.
    expected = {{K::Run, 0, 1, 0}, {K::Star, 0, 1, 1}, {K::Star, 1, 1, 2}};
    EXPECT_EQ(opsOf(*plus), expected);
}

// TooBig covers several limits. Five branches are one more than the four that compile above, and
// xa{0,63}b needs 1 + 63 + 1 = 65 positions where 64 still compile. The alternating string has
// only two classes and abcdefg only seven letters, so neither fails on positions.
TEST(PositionProgram, DeclinesByReason) {
    std::string wide = "a";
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
    EXPECT_TRUE(compile("a\\s", false, true));
}

TEST(PositionProgram, FootprintSteps) {
    // Footprints move in steps of 8: these are the last one inside the limit and the first above it.
    auto at_limit = compile("[a-c][a-cx-z]{0,60}");
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(positionFootprint(*at_limit), kMaxPositionFootprint);
    // This program still compiles; the limit is applied only when makeBitProgramRecord is asked
    // for a record below.
    auto above = compile("x[a-ce-gi-k]{0,57}[a-ce-gi-k]*");
    ASSERT_TRUE(above);
    EXPECT_EQ(positionFootprint(*above), kMaxPositionFootprint + 8);

    auto accepted = makeBitProgramRecord(*at_limit);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->footprint, 4096u);
    EXPECT_EQ(accepted->op_footprint, 40 * 61);
    EXPECT_EQ(accepted->range_classes, 2);
    EXPECT_EQ(accepted->formula_classes, 0);
    EXPECT_EQ(accepted->position_count, 61);
    ASSERT_FALSE(makeBitProgramRecord(*above));
    EXPECT_EQ(makeBitProgramRecord(*above).error(), PositionDecline::Footprint);
    EXPECT_EQ(static_cast<int>(PositionDecline::Footprint), 9);
}

// Evaluates a formula operand on a byte.
bool evaluate(const ClassTest& test, uint8_t operand, uint8_t byte) {
    // Operands 0 to 7 ask whether that bit is set, 8 to 15 whether it is clear. For '2', 0x32,
    // operand 1 is true and operand 9 false.
    if (operand < 8) return (byte >> operand) & 1;
    if (operand < 16) return !((byte >> (operand - 8)) & 1);
    if (operand == kOperandFalse) return false;
    if (operand == kOperandTrue) return true;
    const BitFormulaNode& node = test.nodes[operand - kOperandNode];
    bool left = evaluate(test, node.left, byte);
    bool right = evaluate(test, node.right, byte);
    return node.is_and ? left && right : left || right;
}

TEST(PositionProgram, ClassFormulas) {
    // Five runs or more need a formula; every formula agrees with its set.
    std::string evens = "[";
    // Takes the 48 even bytes from 0x20 to 0x7E, no two of them adjacent, so each is a run of its
    // own. Hex escapes keep members such as the backslash, 0x5C, and the caret, 0x5E, from being
    // read as syntax.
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
        for (unsigned b = 0; b < 256; ++b) {
            EXPECT_EQ(evaluate(test, test.root, uint8_t(b)), program->classes[0].contains(uint8_t(b))) << pattern << b;
        }
    }
    // These letters take more nodes than a class may.
    EXPECT_EQ(compile("[abdhpx]y").error(), PositionDecline::TooBig);
    EXPECT_EQ(compile("[a-ce-gi-km-oq]y").error(), PositionDecline::TooBig);
}

// A plain backtracking reading of a program over one line, for the net.
class ProgramEvaluator {
public:
    ProgramEvaluator(const PositionProgram& program, std::string_view text) : program_(program), text_(text) {}

    bool matches() const {
        // The position after the last byte is tried too, so that zero-width ops can match there
        // and on an empty line.
        for (size_t start = 0; start <= text_.size(); ++start) {
            for (uint8_t b = 0; b < program_.branch_count; ++b) {
                const PositionBranch& branch = program_.branches[b];
                if (from(branch.first_op, branch.first_op + branch.op_count, start)) return true;
            }
        }
        return false;
    }

private:
    bool in(uint8_t cls, size_t at) const { return program_.classes[cls].contains(uint8_t(text_[at])); }
    bool word(size_t at) const {
        // std::isalnum is undefined for negative values, which a plain char may hold, hence the
        // unsigned conversion.
        unsigned char c = uint8_t(text_[at]);
        return std::isalnum(c) || c == '_';
    }

    // Here op and end index the ops array shared by the branches, and reaching end is a match
    // whatever text remains. Runs stop at the end of the text, so at never exceeds n and n - at
    // cannot wrap.
    bool from(size_t op, size_t end, size_t at) const {
        if (op == end) return true;
        const PositionOp& o = program_.ops[op];
        size_t n = text_.size();
        bool before = at > 0 && word(at - 1);
        bool after = at < n && word(at);
        auto look = [&](bool holds) { return holds && from(op + 1, end, at); };
        switch (o.op) {
            case K::Run:
                for (size_t k = 0; k < o.count; ++k) {
                    if (at + k >= n || !in(o.cls, at + k)) return false;
                }
                return from(op + 1, end, at + o.count);
            case K::OptionalRun:
            case K::Star: {
                size_t most = o.op == K::Star ? n - at : o.count;
                size_t k = 0;
                while (k < most && at + k < n && in(o.cls, at + k)) ++k;
                // Tries the longest take first, then gives back one byte at a time. With k = 2 the
                // takes are 2, 1 and 0; decrementing inside the condition lets the unsigned
                // counter include zero.
                for (size_t take = k + 1; take-- > 0;) {
                    if (from(op + 1, end, at + take)) return true;
                }
                return false;
            }
            case K::Start:
            case K::TextStart: return look(at == 0);
            case K::End:
            case K::TextEnd: return look(at == n);
            case K::WordBoundary: return look(before != after);
            case K::NotWordBoundary: return look(before == after);
            case K::WordStart: return look(!before && after);
            case K::WordEnd: return look(before && !after);
            // The half forms look at one side only, so this one also holds between two non-word
            // bytes.
            case K::WordStartHalf: return look(!before);
            case K::WordEndHalf: return look(!after);
        }
        return false;
    }

    const PositionProgram& program_;
    std::string_view text_;
};

TEST(PositionProgram, NetAgainstReference) {
    test::PatternGenerator generator(110);
    int compiled = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string pattern = generator.pattern();
        auto tree = parsePattern(pattern, ParseOptions{});
        if (!tree) continue;
        auto program = compilePositionProgram(tree->root, false, false);
        if (!program) continue;
        ++compiled;
        auto nfa = compileNfa(tree->root);
        ASSERT_TRUE(nfa) << pattern;
        for (int i = 0; i < 30; ++i) {
            std::string line = generator.text();
            ASSERT_EQ(ProgramEvaluator(*program, line).matches(), test::referenceMatches(*nfa, line))
                << pattern << " on \"" << line << '"';
        }
    }
    // Patterns that fail to parse or are declined are skipped, so without this floor the net could
    // pass having compared almost nothing.
    EXPECT_GT(compiled, 100);
}

}  // namespace
}  // namespace prask
