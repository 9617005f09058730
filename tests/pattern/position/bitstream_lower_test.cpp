#include "pattern/position/bitstream_lower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstream/program_invariants.h"
#include "pattern/matcher_builder.h"
#include "pattern/pattern_engine.h"
#include "pattern/syntax/pattern_parser.h"

namespace prask {
namespace {

PositionProgram compiled(std::string_view pattern) {
    Result<SyntaxTree> tree = parsePattern(pattern, {});
    EXPECT_TRUE(tree) << pattern;
    auto program = compilePositionProgram(tree->root, false, false);
    EXPECT_TRUE(program) << pattern;
    return program ? *program : PositionProgram{};
}

std::string opsText(const BitstreamProgram& program) {
    static constexpr const char* kNames[] = {"repeat", "upto", "star", "sol",   "eol",  "sob", "eob",
                                             "b",      "B",    "sow",  "eow",   "sh",   "eh"};
    std::string out;
    for (int p = 0; p < program.pattern_count; ++p) {
        if (p) out += " |";
        const PatternOps& pattern = program.patterns[p];
        for (int i = pattern.first_op; i < pattern.first_op + pattern.op_count; ++i) {
            const StreamOp& op = program.ops[i];
            out += std::string(" ") + kNames[static_cast<int>(op.opcode)];
            if (op.opcode != StreamOpcode::StartOfBuffer && op.opcode != StreamOpcode::EndOfBuffer) {
                out += ":n" + std::to_string(op.stream);
            }
            if (op.count) out += "x" + std::to_string(op.count);
            if (test::slotsOwned(op.opcode, op.count)) out += "@" + std::to_string(op.first_slot);
        }
    }
    return out;
}

TEST(BitstreamLower, OpsNodesAndSlots) {
    struct Case {
        std::string_view pattern;
        int nodes;
        std::string_view ops;
    };
    const Case cases[] = {
        // Word node first, reused by the closing boundary; slots follow the ops.
        {"\\bfoo\\b", 3, " b:n0@0 repeat:n1x1@1 repeat:n2x2@2 b:n0@4"},
        // '$' owns no slot; each branch is one pattern over shared nodes.
        {"^a$|b+a", 3, " sol:n0@0 repeat:n1x1@1 eol:n0 | repeat:n2x1@2 star:n2@3 repeat:n1x1@4"},
        // A class equal to the word bytes is the word node.
        {"[0-9A-Za-z_]x\\b", 2, " repeat:n0x1@0 repeat:n1x1@1 b:n0@2"},
        // Counted repeats: runs of at most 32 and optional chains.
        {"xa{0,40}", 2, " repeat:n0x1@0 upto:n1x32@1 upto:n1x8@33"},
        {"\\<a\\b{end-half}\\b{start-half}b?\\>\\B",
         3, " sow:n0@0 repeat:n1x1@1 eh:n0@2 sh:n0@3 upto:n2x1@4 eow:n0@5 B:n0@6"},
    };
    for (const Case& c : cases) {
        std::optional<BitstreamProgram> program = lowerBitProgram(compiled(c.pattern));
        ASSERT_TRUE(program) << c.pattern;
        EXPECT_EQ(test::brokenInvariant(*program), "") << c.pattern;
        EXPECT_EQ(program->node_count, c.nodes) << c.pattern;
        EXPECT_EQ(opsText(*program), c.ops) << c.pattern;
    }
}

TEST(BitstreamLower, ClassNodesHoldTheirSets) {
    // Ranges up to 0xFF, the NUL byte, the empty class and formula classes.
    const std::string_view patterns[] = {"[\\x80-\\xff]a[a-c\\xf0-\\xff]",
                                         "[^\\n]x",
                                         "[\\x00-\\x08 ][acegikmoq]+",
                                         "[13579][acegikmoqx]", "[^\\n\\x80-\\xfe]\\d\\w[acegikmoqsuwy]",
                                         "[\\x00\\x02\\x04\\x06\\x08\\x0a\\x0c\\x0e]"};
    for (std::string_view pattern : patterns) {
        Result<SyntaxTree> tree = parsePattern(pattern, {});
        ASSERT_TRUE(tree);
        auto source = compilePositionProgram(tree->root, true, false);
        ASSERT_TRUE(source) << pattern;
        std::optional<BitstreamProgram> program = lowerBitProgram(*source);
        ASSERT_TRUE(program) << pattern;
        EXPECT_EQ(test::brokenInvariant(*program), "") << pattern;
        EXPECT_EQ(program->node_count, source->class_count) << pattern;
    }
    std::optional<BitstreamProgram> formula = lowerBitProgram(compiled("[acegikmoq]+"));
    ASSERT_TRUE(formula);
    EXPECT_EQ(formula->nodes[0].kind, ClassNodeKind::Circuit);
    EXPECT_GT(formula->nodes[0].step_count, 0);
}

TEST(BitstreamLower, DeclinesWhatTheRunnerCannotHold) {
    // Exactly as many carry slots as the runner has, then one more.
    PositionProgram slots = compiled("xa{0,40}");
    ASSERT_EQ(slots.op_count, 3);
    slots.ops[2].count = 31;
    std::optional<BitstreamProgram> full = lowerBitProgram(slots);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->carry_slots_used, 64);
    slots.ops[2].count = 32;
    EXPECT_FALSE(lowerBitProgram(slots));

    // A line anchor over any class but the newline, a word op over any but the
    // word bytes.
    PositionProgram anchor = compiled("^a");
    anchor.ops[0].cls = anchor.ops[1].cls;
    EXPECT_FALSE(lowerBitProgram(anchor));
    PositionProgram word = compiled("\\ba");
    word.ops[0].cls = word.ops[1].cls;
    EXPECT_FALSE(lowerBitProgram(word));

    // A formula whose node reads a later one.
    PositionProgram formula = compiled("[acegikmoq]");
    ClassTest& test = formula.class_tests[formula.ops[0].cls];
    ASSERT_EQ(test.kind, ClassTestKind::Formula);
    test.nodes[0].left = static_cast<uint8_t>(kOperandNode + 1);
    EXPECT_FALSE(lowerBitProgram(formula));
}

std::unique_ptr<PatternEngine> built(std::string_view pattern, EngineOptions options = {}) {
    Result<std::unique_ptr<PatternEngine>> engine = buildEngine(pattern, options);
    EXPECT_TRUE(engine.has_value()) << pattern;
    return engine ? std::move(*engine) : nullptr;
}

TEST(BitstreamLower, TheEngineKeepsTheProgramItChose) {
    struct Case {
        std::string_view pattern;
        bool chosen;  // by the cost model
    };
    const Case cases[] = {
        {"[a-q][^u-z]{13}x", true},
        {"[a-z]{20}x", true},
        {"\\bfoo\\b", false},    // the dense DFA is cheaper
        {"foo|bar|baz", false},  // a self-deciding scan, never priced against it
        {"(ab)*c", false},       // no position program
    };
    for (const Case& c : cases) {
        auto engine = built(c.pattern);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->strategy.chosen == StrategyChoice::BitProgram, c.chosen) << c.pattern;
        EXPECT_EQ(engine->bitstream_program.has_value(), c.chosen) << c.pattern;
        EXPECT_EQ(engine->strategy.bit_program.has_value(), c.chosen) << c.pattern;
        if (engine->bitstream_program) {
            EXPECT_EQ(test::brokenInvariant(*engine->bitstream_program), "");
        }

        // Forced: whenever the program can be built.
        auto forced = built(c.pattern, {.force_bit_program = true});
        ASSERT_NE(forced, nullptr);
        const bool buildable = c.pattern != "(ab)*c";
        EXPECT_EQ(forced->strategy.chosen == StrategyChoice::BitProgram, buildable) << c.pattern;
        EXPECT_EQ(forced->bitstream_program.has_value(), buildable) << c.pattern;
        EXPECT_EQ(forced->strategy.bit_program.has_value(), buildable) << c.pattern;
    }
    // The matcher builder passes the test switch on.
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "\\bfoo\\b", .force_bit_program = true});
    ASSERT_TRUE(matcher);
    EXPECT_TRUE(matcher->engine->bitstream_program);
}

}  // namespace
}  // namespace prask
