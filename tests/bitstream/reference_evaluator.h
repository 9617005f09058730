// The meaning of a bitstream program, evaluated over the whole buffer at once
// for clarity: one stream of n + 1 positions per class node and per marker,
// each op applied to the whole stream. The oracle for the runner.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pattern/forms/bitstream_program.h"

namespace prask::test {

// One flag per position 0..n.
using Stream = std::vector<uint8_t>;

inline bool circuitOperand(uint8_t code, uint8_t byte, const bool* temporaries) {
    if (code < 8) return (byte >> code) & 1;
    if (code < 16) return !((byte >> (code - 8)) & 1);
    if (code == 16) return false;
    if (code == 17) return true;
    return temporaries[code - 18];
}

inline bool inRange(ByteRange range, uint8_t byte) { return range.low <= byte && byte <= range.high; }

// Whether the node's class holds the byte.
inline bool classHolds(const ClassNode& node, uint8_t byte) {
    switch (node.kind) {
        case ClassNodeKind::NoByte:
            return false;
        case ClassNodeKind::AnyByte:
            return true;
        case ClassNodeKind::OneByte:
            return byte == node.ranges[0].low;
        case ClassNodeKind::OneRange:
        case ClassNodeKind::TwoRanges:
        case ClassNodeKind::ThreeRanges:
        case ClassNodeKind::FourRanges: {
            int count = static_cast<int>(node.kind) - static_cast<int>(ClassNodeKind::OneRange) + 1;
            for (int r = 0; r < count; ++r) {
                if (inRange(node.ranges[r], byte)) return true;
            }
            return false;
        }
        case ClassNodeKind::Circuit: {
            bool temporaries[kMaxCircuitSteps] = {};
            for (int j = 0; j < node.step_count; ++j) {
                const CircuitStep& step = node.steps[j];
                bool a = circuitOperand(step.a, byte, temporaries);
                bool b = circuitOperand(step.b, byte, temporaries);
                temporaries[j] = (step.combine & 1) ? (a && b) : (a || b);
            }
            return circuitOperand(node.result_operand, byte, temporaries);
        }
    }
    return false;
}

// Position p is set when p < n and byte p is in the class.
inline Stream classStream(const ClassNode& node, std::string_view text) {
    bool holds[256];
    for (int b = 0; b < 256; ++b) holds[b] = classHolds(node, static_cast<uint8_t>(b));
    Stream s(text.size() + 1, 0);
    for (size_t p = 0; p < text.size(); ++p) s[p] = holds[static_cast<uint8_t>(text[p])];
    return s;
}

inline std::vector<Stream> classStreams(const BitstreamProgram& program, std::string_view text) {
    std::vector<Stream> classes;
    for (int i = 0; i < program.node_count; ++i) classes.push_back(classStream(program.nodes[i], text));
    return classes;
}

// Every bit moves one position up; position 0 becomes 0; what leaves position
// n is dropped.
inline Stream advance(const Stream& a) {
    Stream out(a.size(), 0);
    for (size_t p = 1; p < a.size(); ++p) out[p] = a[p - 1];
    return out;
}

// The streams as numbers with position 0 the lowest digit, truncated to n + 1
// positions.
inline Stream add(const Stream& a, const Stream& b) {
    Stream out(a.size(), 0);
    int carry = 0;
    for (size_t p = 0; p < a.size(); ++p) {
        int sum = a[p] + b[p] + carry;
        out[p] = sum & 1;
        carry = sum >> 1;
    }
    return out;
}

inline void applyReferenceOp(const StreamOp& op, Stream& m, const std::vector<Stream>& classes) {
    const size_t n = m.size() - 1;
    auto each = [&](auto keep) {
        for (size_t p = 0; p <= n; ++p) m[p] = m[p] && keep(p);
    };
    if (op.opcode == StreamOpcode::StartOfBuffer) return each([](size_t p) { return p == 0; });
    if (op.opcode == StreamOpcode::EndOfBuffer) return each([n](size_t p) { return p == n; });
    const Stream& s = classes[op.stream];
    switch (op.opcode) {
        // Each step moves the markers that stand on a class byte one position
        // up. Walking down from n reads m[p - 1] before it is rewritten.
        case StreamOpcode::Repeat:
            for (int t = 0; t < op.count; ++t) {
                for (size_t p = n; p >= 1; --p) m[p] = m[p - 1] && s[p - 1];
                m[0] = 0;
            }
            return;
        case StreamOpcode::RepeatUpTo:
            for (int t = 0; t < op.count; ++t) {
                for (size_t p = n; p >= 1; --p) m[p] = m[p] || (m[p - 1] && s[p - 1]);
            }
            return;
        default:
            break;
    }
    const Stream before = advance(s);  // the byte before the position is in the class
    switch (op.opcode) {
        case StreamOpcode::Star: {
            Stream x(n + 1);
            for (size_t p = 0; p <= n; ++p) x[p] = m[p] && s[p];
            Stream sum = add(x, s);
            for (size_t p = 0; p <= n; ++p) m[p] = m[p] || (sum[p] != s[p]);
            return;
        }
        case StreamOpcode::StartOfLine:
            return each([&](size_t p) { return before[p] || p == 0; });
        case StreamOpcode::EndOfLine:
            return each([&](size_t p) { return s[p] || p == n; });
        case StreamOpcode::WordBoundary:
            return each([&](size_t p) { return s[p] != before[p]; });
        case StreamOpcode::NotWordBoundary:
            return each([&](size_t p) { return s[p] == before[p]; });
        case StreamOpcode::StartOfWord:
            return each([&](size_t p) { return s[p] && !before[p]; });
        case StreamOpcode::EndOfWord:
            return each([&](size_t p) { return before[p] && !s[p]; });
        case StreamOpcode::StartHalf:
            return each([&](size_t p) { return !before[p]; });
        case StreamOpcode::EndHalf:
            return each([&](size_t p) { return !s[p]; });
        default:
            return;
    }
}

// The final marker stream of one pattern.
inline Stream referenceMarkers(const BitstreamProgram& program, int pattern, const std::vector<Stream>& classes,
                               size_t n) {
    Stream m(n + 1, 1);
    const PatternOps& ops = program.patterns[pattern];
    for (int i = 0; i < ops.op_count; ++i) applyReferenceOp(program.ops[ops.first_op + i], m, classes);
    return m;
}

// Whether a match of some pattern ends at a position 0..n.
inline bool referenceMatches(const BitstreamProgram& program, std::string_view text) {
    const std::vector<Stream> classes = classStreams(program, text);
    for (int p = 0; p < program.pattern_count; ++p) {
        for (uint8_t marked : referenceMarkers(program, p, classes, text.size())) {
            if (marked) return true;
        }
    }
    return false;
}

}  // namespace prask::test
