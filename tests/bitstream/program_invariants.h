// The invariants that a bitstream program from the pattern compiler keeps, as
// one check: empty when they hold, else what is broken. Besides the runner's
// limits, it checks what the compiler promises: each node holds exactly its
// recorded byte set, no two nodes hold the same set, the line anchors read the
// newline class, the word ops the ASCII word class, and carry slots are handed
// out in op order.
#pragma once

#include <string>

#include "bitstream/program_builder.h"
#include "bitstream/reference_evaluator.h"
#include "common/bytes.h"
#include "pattern/forms/bitstream_program.h"

namespace prask::test {

inline bool nodeHoldsExactly(const BitstreamProgram& program, int node, bool (*member)(uint8_t)) {
    for (int b = 0; b < 256; ++b) {
        if (program.class_sets[node].contains(static_cast<uint8_t>(b)) != member(static_cast<uint8_t>(b))) return false;
    }
    return true;
}

inline std::string brokenInvariant(const BitstreamProgram& program) {
    if (program.node_count > kMaxClassNodes) return "node count";
    if (program.pattern_count > kMaxBitstreamPatterns) return "pattern count";
    if (program.op_count > kMaxStreamOps) return "op count";
    for (int i = 0; i < program.node_count; ++i) {
        const ClassNode& node = program.nodes[i];
        if (static_cast<int>(node.kind) > 7) return "node kind " + std::to_string(i);
        if (node.kind == ClassNodeKind::Circuit) {
            if (node.step_count > kMaxCircuitSteps) return "circuit steps " + std::to_string(i);
            for (int j = 0; j < node.step_count; ++j) {
                if (node.steps[j].a >= 18 + j || node.steps[j].b >= 18 + j) return "circuit step reads ahead";
            }
            if (node.result_operand >= 18 + node.step_count) return "circuit result";
        }
        for (int b = 0; b < 256; ++b) {
            if (classHolds(node, static_cast<uint8_t>(b)) != program.class_sets[i].contains(static_cast<uint8_t>(b))) {
                return "node " + std::to_string(i) + " differs from its set at byte " + std::to_string(b);
            }
        }
        for (int k = 0; k < i; ++k) {
            if (program.class_sets[k] == program.class_sets[i]) return "nodes " + std::to_string(k) + " and " +
                                                                          std::to_string(i) + " share a set";
        }
    }
    int next_op = 0;
    int next_slot = 0;
    for (int p = 0; p < program.pattern_count; ++p) {
        const PatternOps& pattern = program.patterns[p];
        if (pattern.first_op != next_op) return "pattern " + std::to_string(p) + " not contiguous";
        next_op += pattern.op_count;
        if (next_op > program.op_count) return "pattern " + std::to_string(p) + " past the ops";
    }
    if (next_op != program.op_count) return "ops outside the patterns";
    for (int i = 0; i < program.op_count; ++i) {
        const StreamOp& op = program.ops[i];
        const auto code = static_cast<int>(op.opcode);
        if (code > 12) return "opcode";
        const bool reads = op.opcode != StreamOpcode::StartOfBuffer && op.opcode != StreamOpcode::EndOfBuffer;
        if (reads && op.stream >= program.node_count) return "op " + std::to_string(i) + " stream";
        if ((op.opcode == StreamOpcode::StartOfLine || op.opcode == StreamOpcode::EndOfLine) &&
            !nodeHoldsExactly(program, op.stream, [](uint8_t b) { return b == '\n'; })) {
            return "line anchor without the newline class";
        }
        if (code >= 7 && !nodeHoldsExactly(program, op.stream, [](uint8_t b) { return isWordByte(b); })) {
            return "word op without the word class";
        }
        if (slotsOwned(op.opcode, op.count) > 0 && op.first_slot != next_slot) return "op " + std::to_string(i) + " slot out of order";
        next_slot += slotsOwned(op.opcode, op.count);
    }
    if (next_slot > kCarrySlots) return "more than 64 carry slots";
    if (next_slot != program.carry_slots_used) return "carry slot count";
    return {};
}

}  // namespace prask::test
