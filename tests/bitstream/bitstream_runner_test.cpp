#include "bitstream/bitstream_runner.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "bitstream/program_builder.h"
#include "bitstream/random_program.h"
#include "bitstream/reference_evaluator.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;
using test::ProgramBuilder;
using Op = StreamOpcode;

bool runExact(const BitstreamProgram& program, const std::string& text) {
    ExactBuffer buffer(text);
    return runBitstreamProgram(program, buffer.data(), text.size());
}

// Lengths at and around the 64-bit halves, pieces, blocks and the tail.
const size_t kBorderLengths[] = {0, 1, 63, 64, 65, 127, 128, 129, 895, 896, 1023, 1024, 1025, 1100, 1151, 1152,
                                 2047, 2048, 2049};

TEST(BitstreamRunner, EmptyBufferHasOnlyPositionZero) {
    ProgramBuilder b;
    uint8_t newline = b.node(test::byteNode('\n'));
    uint8_t any = b.node(test::kindNode(ClassNodeKind::AnyByte));
    struct Case {
        const char* name;
        std::initializer_list<test::OpSpec> ops;
        bool matches;
    };
    const Case cases[] = {
        {"no op", {}, true},
        {"anchors", {{Op::StartOfBuffer}, {Op::EndOfBuffer}, {Op::StartOfLine, newline}, {Op::EndOfLine, newline}},
         true},
        {"one byte", {{Op::Repeat, any, 1}}, false},
        {"zero repeats", {{Op::Repeat, any, 0}, {Op::RepeatUpTo, any, 0}}, true},
        {"star", {{Op::Star, any}}, true},
    };
    for (const Case& c : cases) {
        ProgramBuilder one = b;
        one.pattern(c.ops);
        EXPECT_EQ(runBitstreamProgram(one.program(), nullptr, 0), c.matches) << c.name;
    }
}

TEST(BitstreamRunner, NoPatternNeverMatchesAndAPatternWithoutOpsAlwaysDoes) {
    ProgramBuilder none;
    none.node(test::kindNode(ClassNodeKind::AnyByte));
    ProgramBuilder empty = none;
    empty.pattern({});
    for (size_t size : kBorderLengths) {
        std::string text(size, 'q');
        EXPECT_FALSE(runExact(none.program(), text)) << size;
        EXPECT_TRUE(runExact(empty.program(), text)) << size;
    }
}

// The only class byte is the last one: the marker reaches position n through
// the piece carries, and in a buffer of whole pieces it lands in the empty
// last piece, where only the end bit keeps it.
TEST(BitstreamRunner, MatchEndingAtTheVeryEnd) {
    ProgramBuilder b;
    uint8_t a = b.node(test::byteNode('a'));
    b.pattern({{Op::Repeat, a, 1}, {Op::EndOfBuffer, 200}});
    for (size_t size : kBorderLengths) {
        if (size == 0) continue;
        std::string text(size, 'b');
        text.back() = 'a';
        EXPECT_TRUE(runExact(b.program(), text)) << size;
        if (size < 2) continue;
        std::swap(text[size - 2], text[size - 1]);
        EXPECT_FALSE(runExact(b.program(), text)) << size;
    }
}

// 'xa*y': the run of 'a' fills whole halves and pieces, so the star's sum
// must carry through all-ones words into the following piece.
TEST(BitstreamRunner, StarRunLongerThanAPiece) {
    ProgramBuilder b;
    uint8_t x = b.node(test::byteNode('x'));
    uint8_t a = b.node(test::byteNode('a'));
    uint8_t y = b.node(test::byteNode('y'));
    b.pattern({{Op::Repeat, x, 1}, {Op::Star, a}, {Op::Repeat, y, 1}});
    for (size_t lead : {0, 1, 60, 63, 64, 127, 128, 700, 1000, 1023}) {
        for (size_t run : {0, 64, 128, 300, 1100}) {
            std::string text = std::string(lead, '-') + "x" + std::string(run, 'a');
            EXPECT_TRUE(runExact(b.program(), text + "y")) << lead << " " << run;
            EXPECT_TRUE(runExact(b.program(), text + "y" + std::string(lead, '-'))) << lead << " " << run;
            EXPECT_FALSE(runExact(b.program(), text + "z")) << lead << " " << run;
            EXPECT_FALSE(runExact(b.program(), text + "ba" + "y")) << lead << " " << run;
        }
    }
}

// Neither AnyByte nor a class holding 0x00 marks position n, nor the zero
// bytes that fill the last piece.
TEST(BitstreamRunner, ClassesEndAtTheBuffer) {
    ClassNode all_circuit = test::kindNode(ClassNodeKind::Circuit);
    all_circuit.result_operand = circuit_operand::kOne;
    const ClassNode classes[] = {test::kindNode(ClassNodeKind::AnyByte), test::byteNode(0),
                                 test::rangesNode({{0, 10}}), all_circuit};
    for (const ClassNode& node : classes) {
        ProgramBuilder past_end;
        uint8_t c = past_end.node(node);
        past_end.pattern({{Op::EndOfBuffer, 9}, {Op::Repeat, c, 1}});
        ProgramBuilder to_end;
        c = to_end.node(node);
        to_end.pattern({{Op::Repeat, c, 3}, {Op::EndOfBuffer, 9}});
        for (size_t size : kBorderLengths) {
            std::string zeros(size, '\0');
            EXPECT_FALSE(runExact(past_end.program(), zeros)) << size;
            EXPECT_EQ(runExact(to_end.program(), zeros), size >= 3) << size;
        }
    }
}

TEST(BitstreamRunner, WordEdgesAtTheBufferEnds) {
    ClassNode word = test::rangesNode({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}});
    ProgramBuilder start;
    uint8_t w = start.node(word);
    start.pattern({{Op::StartOfBuffer}, {Op::StartOfWord, w}});
    ProgramBuilder end;
    w = end.node(word);
    end.pattern({{Op::EndOfWord, w}, {Op::EndOfBuffer}});
    for (size_t size : {1, 127, 128, 1024}) {
        std::string text(size, '_');
        EXPECT_TRUE(runExact(start.program(), text)) << size;
        EXPECT_TRUE(runExact(end.program(), text)) << size;
        text.front() = text.back() = ' ';
        EXPECT_FALSE(runExact(start.program(), text)) << size;
        EXPECT_FALSE(runExact(end.program(), text)) << size;
    }
}

// Byte-mode 'a.c': '.' is every byte but the newline, its upper range ending
// at 0xFF.
TEST(BitstreamRunner, RangeEndingAtFF) {
    ProgramBuilder b;
    uint8_t a = b.node(test::byteNode('a'));
    uint8_t dot = b.node(test::rangesNode({{0, 9}, {11, 255}}));
    uint8_t c = b.node(test::byteNode('c'));
    b.pattern({{Op::Repeat, a, 1}, {Op::Repeat, dot, 1}, {Op::Repeat, c, 1}});
    EXPECT_TRUE(runExact(b.program(), "a\xFF" "c"));
    EXPECT_TRUE(runExact(b.program(), std::string(1000, 'z') + "a\x80" "c"));
    EXPECT_FALSE(runExact(b.program(), "a\nc"));
}

// A circuit whose result is one of its temporaries keeps it, though the next
// circuit overwrites the temporaries.
TEST(BitstreamRunner, CircuitResultSurvivesTheNextCircuit) {
    // bit 6 AND bit 0: the odd bytes from 0x41 on ('a', 'c', 'A', ...).
    ClassNode odd_letters = test::kindNode(ClassNodeKind::Circuit);
    odd_letters.steps[0] = {6, 0, 1};
    odd_letters.step_count = 1;
    odd_letters.result_operand = circuit_operand::kFirstTemporary;
    // NOT bit 6 AND NOT bit 6: bytes below 0x40.
    ClassNode low = test::kindNode(ClassNodeKind::Circuit);
    low.steps[0] = {circuit_operand::kNotBit0 + 6, circuit_operand::kNotBit0 + 6, 1};
    low.step_count = 1;
    low.result_operand = circuit_operand::kFirstTemporary;
    ProgramBuilder b;
    uint8_t first = b.node(odd_letters);
    b.node(low);
    b.pattern({{Op::Repeat, first, 2}});
    for (size_t lead : {0, 500, 1100}) {
        std::string pad(lead, 'b');
        EXPECT_TRUE(runExact(b.program(), pad + "ac")) << lead;
        EXPECT_FALSE(runExact(b.program(), pad + "a1")) << lead;
    }
}

// Buffers that end at a page with no access: nothing past the end is read.
TEST(BitstreamRunner, ReadsNothingPastTheBuffer) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    std::mt19937_64 rng(5);
    for (int round = 0; round < 20; ++round) {
        BitstreamProgram program = test::randomProgram(rng);
        const auto members = test::classMembers(program);
        for (size_t size : {0, 1, 100, 127, 128, 129, 1023, 1024, 1025, 1100, 2049}) {
            std::string text = test::biasedText(rng, members, size);
            char* at = base + page - size;
            if (size != 0) std::memcpy(at, text.data(), size);
            EXPECT_EQ(runBitstreamProgram(program, at, size), test::referenceMatches(program, text))
                << round << " " << size;
        }
    }
    munmap(map, 2 * page);
}

}  // namespace
}  // namespace prask
