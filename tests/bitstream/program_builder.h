// Hand-built bitstream programs for the tests: nodes by kind, patterns from op
// lists, carry slots handed out in order as the pattern compiler does.
#pragma once

#include <initializer_list>

#include "pattern/forms/bitstream_program.h"

namespace prask::test {

inline ClassNode byteNode(uint8_t value) {
    ClassNode node;
    node.kind = ClassNodeKind::OneByte;
    node.ranges[0] = {value, value};
    return node;
}

// One to four ranges.
inline ClassNode rangesNode(std::initializer_list<ByteRange> ranges) {
    ClassNode node;
    node.kind = static_cast<ClassNodeKind>(static_cast<int>(ClassNodeKind::OneRange) + ranges.size() - 1);
    int i = 0;
    for (ByteRange r : ranges) node.ranges[i++] = r;
    return node;
}

inline ClassNode kindNode(ClassNodeKind kind) {
    ClassNode node;
    node.kind = kind;
    return node;
}

// An op before its carry slots are handed out.
struct OpSpec {
    StreamOpcode opcode;
    uint8_t stream = 0;
    uint8_t count = 0;
};

inline int slotsOwned(StreamOpcode opcode, int count) {
    switch (opcode) {
        case StreamOpcode::Repeat:
        case StreamOpcode::RepeatUpTo:
            return count;
        case StreamOpcode::EndOfLine:
        case StreamOpcode::StartOfBuffer:
        case StreamOpcode::EndOfBuffer:
            return 0;
        default:
            return 1;
    }
}

class ProgramBuilder {
public:
    uint8_t node(const ClassNode& node) {
        program_.nodes[program_.node_count] = node;
        return program_.node_count++;
    }
    ProgramBuilder& pattern(std::initializer_list<OpSpec> ops) {
        PatternOps& entry = program_.patterns[program_.pattern_count++];
        entry.first_op = program_.op_count;
        for (const OpSpec& spec : ops) {
            program_.ops[program_.op_count++] = {spec.opcode, spec.stream, spec.count, program_.carry_slots_used};
            program_.carry_slots_used += slotsOwned(spec.opcode, spec.count);
            ++entry.op_count;
        }
        return *this;
    }
    const BitstreamProgram& program() const { return program_; }

private:
    BitstreamProgram program_{};
};

}  // namespace prask::test
