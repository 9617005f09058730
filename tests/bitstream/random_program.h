// Random valid bitstream programs and texts biased toward their classes, for
// the differential tests against the reference evaluator.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bitstream/program_builder.h"
#include "bitstream/reference_evaluator.h"

namespace prask::test {

inline int uniform(std::mt19937_64& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

inline bool chance(std::mt19937_64& rng, int percent) { return uniform(rng, 0, 99) < percent; }

// Bounds near the ends of the byte range and the middle, so that ranges
// ending at 0x00 or 0xFF, empty ranges (low > high) and ordinary ones all come.
inline uint8_t randomBound(std::mt19937_64& rng) {
    switch (uniform(rng, 0, 5)) {
        case 0:
            return 0;
        case 1:
            return 255;
        case 2:
            return static_cast<uint8_t>(uniform(rng, 0, 255));
        default:
            return static_cast<uint8_t>(uniform(rng, 'a' - 4, 'z' + 4));
    }
}

inline ClassNode randomNode(std::mt19937_64& rng) {
    ClassNode node;
    node.kind = static_cast<ClassNodeKind>(uniform(rng, 0, 7));
    for (ByteRange& r : node.ranges) {
        r.low = randomBound(rng);
        r.high = chance(rng, 70) ? static_cast<uint8_t>(std::min(255, r.low + uniform(rng, 0, 40))) : randomBound(rng);
    }
    if (node.kind == ClassNodeKind::Circuit) {
        node.step_count = static_cast<uint8_t>(chance(rng, 20) ? uniform(rng, 0, kMaxCircuitSteps) : uniform(rng, 0, 6));
        for (int j = 0; j < node.step_count; ++j) {
            int codes = circuit_operand::kFirstTemporary + j;  // planes, constants, earlier temporaries
            node.steps[j] = {static_cast<uint8_t>(uniform(rng, 0, codes - 1)),
                             static_cast<uint8_t>(uniform(rng, 0, codes - 1)), static_cast<uint8_t>(uniform(rng, 0, 255))};
        }
        node.result_operand = static_cast<uint8_t>(uniform(rng, 0, circuit_operand::kFirstTemporary + node.step_count - 1));
    }
    return node;
}

// Appends an op with the next free carry slots; false when the ops or slots
// are used up.
inline bool appendOp(BitstreamProgram& program, StreamOp op) {
    int free_slots = kCarrySlots - program.carry_slots_used;
    if (program.op_count == kMaxStreamOps || slotsOwned(op.opcode, op.count) > free_slots) return false;
    op.first_slot = program.carry_slots_used;
    program.carry_slots_used += slotsOwned(op.opcode, op.count);
    program.ops[program.op_count++] = op;
    return true;
}

// Any op on any node, counts up to 32: every opcode and carry path, most
// often with dense markers.
inline StreamOp anyOp(std::mt19937_64& rng, const BitstreamProgram& program) {
    StreamOp op;
    op.opcode = static_cast<StreamOpcode>(uniform(rng, 0, 12));
    if (program.node_count == 0) op.opcode = chance(rng, 50) ? StreamOpcode::StartOfBuffer : StreamOpcode::EndOfBuffer;
    if (op.opcode == StreamOpcode::Repeat || op.opcode == StreamOpcode::RepeatUpTo) {
        int free_slots = kCarrySlots - program.carry_slots_used;
        op.count = static_cast<uint8_t>(std::min(chance(rng, 15) ? uniform(rng, 5, 32) : uniform(rng, 0, 4), free_slots));
    }
    bool reads_stream = op.opcode != StreamOpcode::StartOfBuffer && op.opcode != StreamOpcode::EndOfBuffer;
    // The ops that read no stream get a stream field past every node.
    op.stream = static_cast<uint8_t>(reads_stream ? uniform(rng, 0, program.node_count - 1) : uniform(rng, 6, 255));
    return op;
}

// The ops a compiled concatenation is made of (a byte, a star, a bounded
// repetition, now and then an anchor or word assertion): sparse markers that
// travel along class runs, as in real patterns.
inline StreamOp chainOp(std::mt19937_64& rng, const BitstreamProgram& program) {
    StreamOp op;
    op.stream = static_cast<uint8_t>(uniform(rng, 0, program.node_count - 1));
    switch (uniform(rng, 0, 9)) {
        case 0:
        case 1:
        case 2:
            op.opcode = StreamOpcode::Repeat;
            op.count = static_cast<uint8_t>(uniform(rng, 1, 3));
            break;
        case 3:
        case 4:
        case 5:
            op.opcode = StreamOpcode::Star;
            break;
        case 6:
            op.opcode = StreamOpcode::RepeatUpTo;
            op.count = static_cast<uint8_t>(uniform(rng, 1, 6));
            break;
        default:
            op.opcode = static_cast<StreamOpcode>(uniform(rng, 3, 12));
            break;
    }
    return op;
}

// Up to six nodes, 0 to 4 patterns, at most 24 ops and 64 carry slots.
inline BitstreamProgram randomProgram(std::mt19937_64& rng) {
    BitstreamProgram program{};
    program.node_count = static_cast<uint8_t>(chance(rng, 5) ? 0 : uniform(rng, 1, kMaxClassNodes));
    for (int i = 0; i < program.node_count; ++i) program.nodes[i] = randomNode(rng);
    const bool chains = program.node_count != 0 && chance(rng, 50);
    program.pattern_count = static_cast<uint8_t>(chance(rng, 5) ? 0 : uniform(rng, 1, kMaxBitstreamPatterns));
    for (int p = 0; p < program.pattern_count; ++p) {
        PatternOps& pattern = program.patterns[p];
        pattern.first_op = program.op_count;
        int wanted = chance(rng, 10) ? 0 : uniform(rng, 1, 8);
        while (pattern.op_count < wanted) {
            StreamOp op = chains ? chainOp(rng, program) : anyOp(rng, program);
            if (!appendOp(program, op) && !appendOp(program, {StreamOpcode::EndOfLine, op.stream, 0, 0})) break;
            ++pattern.op_count;
        }
    }
    return program;
}

// The bytes of each node's class, for nodes whose class holds any.
inline std::vector<std::vector<uint8_t>> classMembers(const BitstreamProgram& program) {
    std::vector<std::vector<uint8_t>> members;
    for (int i = 0; i < program.node_count; ++i) {
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 256; ++b) {
            if (classHolds(program.nodes[i], static_cast<uint8_t>(b))) bytes.push_back(static_cast<uint8_t>(b));
        }
        if (!bytes.empty()) members.push_back(std::move(bytes));
    }
    return members;
}

// Runs of bytes of one class at a time, short and long, with a few stray
// bytes, so that class runs cross every piece and block border.
inline std::string biasedText(std::mt19937_64& rng, const std::vector<std::vector<uint8_t>>& members,
                              size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        if (members.empty() || chance(rng, 10)) {
            const char strays[] = {'\0', '\n', '\xFF', 'a', ' '};
            text.push_back(chance(rng, 50) ? strays[uniform(rng, 0, 4)] : static_cast<char>(uniform(rng, 0, 255)));
            continue;
        }
        const std::vector<uint8_t>& bytes = members[uniform(rng, 0, static_cast<int>(members.size()) - 1)];
        size_t run = chance(rng, 25) ? uniform(rng, 40, 400) : uniform(rng, 1, 12);
        for (size_t i = 0; i < run && text.size() < size; ++i) {
            text.push_back(static_cast<char>(bytes[uniform(rng, 0, static_cast<int>(bytes.size()) - 1)]));
        }
    }
    return text;
}

}  // namespace prask::test
