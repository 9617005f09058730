// The runner against the whole-buffer reference on random valid programs and
// texts whose class runs cross the 64-bit halves, pieces, blocks and the step
// from the last block to the tail pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bitstream/bitstream_runner.h"
#include "bitstream/random_program.h"
#include "bitstream/reference_evaluator.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;

bool runExact(const BitstreamProgram& program, const std::string& text) {
    ExactBuffer buffer(text);
    return runBitstreamProgram(program, buffer.data(), text.size());
}

TEST(BitstreamDifferential, RandomProgramsAgreeWithReference) {
    const size_t lengths[] = {0,   1,    63,   64,   65,   127,  128,  129,  895,  896,
                              1023, 1024, 1025, 1100, 1151, 1152, 2047, 2048, 2049};
    std::mt19937_64 rng(20261214);
    int matched = 0;
    int runs = 0;
    for (int round = 0; round < 150; ++round) {
        BitstreamProgram program = test::randomProgram(rng);
        const auto members = test::classMembers(program);
        auto check = [&](size_t size) {
            std::string text = test::biasedText(rng, members, size);
            bool expected = test::referenceMatches(program, text);
            ASSERT_EQ(runExact(program, text), expected) << "round " << round << " length " << size;
            matched += expected;
            ++runs;
        };
        for (size_t size : lengths) check(size);
        for (int i = 0; i < 3; ++i) check(test::uniform(rng, 0, 5000));
    }
    // Both answers must be common, or the net catches little.
    EXPECT_GT(matched, runs / 5);
    EXPECT_LT(matched, runs * 4 / 5);
}

// The program with EndOfBuffer appended to each pattern while the op list has
// room (carry slots are unchanged: the op owns none).
BitstreamProgram closedAtEnd(const BitstreamProgram& program) {
    BitstreamProgram closed = program;
    int room = kMaxStreamOps;
    for (int p = 0; p < program.pattern_count; ++p) room -= program.patterns[p].op_count;
    closed.op_count = 0;
    for (int p = 0; p < program.pattern_count; ++p) {
        const PatternOps& pattern = program.patterns[p];
        closed.patterns[p].first_op = closed.op_count;
        for (int i = 0; i < pattern.op_count; ++i) closed.ops[closed.op_count++] = program.ops[pattern.first_op + i];
        if (room > 0) {
            closed.ops[closed.op_count++] = {StreamOpcode::EndOfBuffer, 255, 0, 0};
            --room;
        }
        closed.patterns[p].op_count = static_cast<uint8_t>(closed.op_count - closed.patterns[p].first_op);
    }
    return closed;
}

// With EndOfBuffer closing every pattern, the answer for each prefix says
// whether the reference marks that prefix's end position: the runner is
// checked at every position, not only anywhere in the buffer.
TEST(BitstreamDifferential, EveryEndPositionAgrees) {
    std::mt19937_64 rng(42);
    for (int round = 0; round < 30; ++round) {
        BitstreamProgram program = test::randomProgram(rng);
        program = closedAtEnd(program);
        std::string text = test::biasedText(rng, test::classMembers(program), 300);
        for (size_t size = 0; size <= text.size(); ++size) {
            std::string prefix = text.substr(0, size);
            ASSERT_EQ(runExact(program, prefix), test::referenceMatches(program, prefix))
                << "round " << round << " length " << size;
        }
    }
}

}  // namespace
}  // namespace prask
