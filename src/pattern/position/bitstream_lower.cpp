/*
 * Translates a position program into the bitstream runner's program, branch by branch and op by
 * op. An op that reads a class first resolves it to a node, which is built only for a byte set not
 * seen before, and then claims the next carry slots. Both steps append to the one program the
 * lowering object holds, so op and slot numbers follow branch order. A failure at any step drops
 * the whole result, so no caller sees a partial program.
 */
#include "pattern/position/bitstream_lower.h"

namespace prask {
namespace {

// Class test kinds and node kinds share their numbers, as do the word
// assertions of both op lists.
static_assert(uint8_t(ClassTestKind::Byte) == uint8_t(ClassNodeKind::OneByte) &&
              uint8_t(ClassTestKind::FourRanges) == uint8_t(ClassNodeKind::FourRanges));
// The casts in classNode and lower also need the kinds between these two ends to keep the same
// order.
static_assert(uint8_t(PositionOpKind::WordBoundary) == uint8_t(StreamOpcode::WordBoundary) &&
              uint8_t(PositionOpKind::WordEndHalf) == uint8_t(StreamOpcode::EndHalf));

// A formula node may read the bit operands, the constants and the nodes
// before it; the root any of them.
bool readsOnlyEarlier(uint8_t operand, uint8_t nodes_before) { return operand < kOperandNode + nodes_before; }

// Builds the runner's node for one class test; nothing when a formula has too many steps or reads
// a node that is not computed yet.
std::optional<ClassNode> classNode(const ClassTest& test) {
    ClassNode node;
    switch (test.kind) {
        case ClassTestKind::Empty: node.kind = ClassNodeKind::NoByte; return node;
        case ClassTestKind::Every: node.kind = ClassNodeKind::AnyByte; return node;
        case ClassTestKind::Byte:
        case ClassTestKind::Range:
        case ClassTestKind::TwoRanges:
        case ClassTestKind::ThreeRanges:
        case ClassTestKind::FourRanges:
            node.kind = static_cast<ClassNodeKind>(static_cast<uint8_t>(test.kind));
            // All four slots are copied whatever the kind; those past the class's own ranges are
            // zeros from a fresh ClassTest.
            for (size_t i = 0; i < test.ranges.size(); ++i) node.ranges[i] = {test.ranges[i][0], test.ranges[i][1]};
            return node;
        case ClassTestKind::Formula:
            // With 2 nodes the root may be at most 19, the operand of node 1.
            if (test.node_count > kMaxCircuitSteps || !readsOnlyEarlier(test.root, test.node_count)) return std::nullopt;
            for (uint8_t j = 0; j < test.node_count; ++j) {
                const BitFormulaNode& formula = test.nodes[j];
                // Node 0 may read operands below 18, node 1 also 18, and so on, so one pass from
                // the front can evaluate the steps.
                if (!readsOnlyEarlier(formula.left, j) || !readsOnlyEarlier(formula.right, j)) return std::nullopt;
                node.steps[j] = {formula.left, formula.right, formula.is_and};
            }
            node.kind = ClassNodeKind::Circuit;
            node.step_count = test.node_count;
            node.result_operand = test.root;
            return node;
    }
    return std::nullopt;
}

class Lowering {
public:
    explicit Lowering(const PositionProgram& source) : source_(source) {}

    BitstreamProgram program;

    // The node of class `cls`, shared by every op over the same byte set; with
    // `expected`, only when the class is exactly that set.
    std::optional<uint8_t> node(uint8_t cls, const ByteSet* expected = nullptr) {
        if (cls >= source_.class_count) return std::nullopt;
        const ByteSet& set = source_.classes[cls];
        if (expected && set != *expected) return std::nullopt;
        for (uint8_t i = 0; i < program.node_count; ++i) {
            if (program.class_sets[i] == set) return i;
        }
        // Tested after the lookup, so a full table still serves the sets it already holds.
        if (program.node_count == kMaxClassNodes) return std::nullopt;
        std::optional<ClassNode> made = classNode(source_.class_tests[cls]);
        if (!made) return std::nullopt;
        program.class_sets[program.node_count] = set;
        program.nodes[program.node_count] = *made;
        return program.node_count++;
    }

    // Appends an op that owns the next `slots` carry slots.
    bool op(StreamOpcode opcode, uint8_t stream, uint8_t count, unsigned slots) {
        // Both limits are checked before anything is written, so a refused op leaves the program
        // as it was.
        if (program.op_count == kMaxStreamOps || program.carry_slots_used + slots > kCarrySlots) return false;
        program.ops[program.op_count++] = {opcode, stream, count, program.carry_slots_used};
        program.carry_slots_used = static_cast<uint8_t>(program.carry_slots_used + slots);
        return true;
    }

    bool lower(const PositionOp& from) {
        std::optional<uint8_t> stream;
        switch (from.op) {
            case PositionOpKind::Run:
            case PositionOpKind::OptionalRun:
                stream = node(from.cls);
                if (!stream) return false;
                // A run owns one carry slot per repetition: a count of 3 takes 3 slots, while a
                // star takes 1 however long its match.
                return op(from.op == PositionOpKind::Run ? StreamOpcode::Repeat : StreamOpcode::RepeatUpTo, *stream,
                          from.count, from.count);
            case PositionOpKind::Star:
                stream = node(from.cls);
                return stream && op(StreamOpcode::Star, *stream, 0, 1);
            case PositionOpKind::Start:
                stream = node(from.cls, &kNewlineByte);
                return stream && op(StreamOpcode::StartOfLine, *stream, 0, 1);
            case PositionOpKind::End:
                stream = node(from.cls, &kNewlineByte);
                return stream && op(StreamOpcode::EndOfLine, *stream, 0, 0);
            // Neither reads a stream.
            case PositionOpKind::TextStart: return op(StreamOpcode::StartOfBuffer, 0, 0, 0);
            case PositionOpKind::TextEnd: return op(StreamOpcode::EndOfBuffer, 0, 0, 0);
            case PositionOpKind::WordBoundary:
            case PositionOpKind::NotWordBoundary:
            case PositionOpKind::WordStart:
            case PositionOpKind::WordEnd:
            case PositionOpKind::WordStartHalf:
            case PositionOpKind::WordEndHalf:
                stream = node(from.cls, &kAsciiWordBytes);
                return stream && op(static_cast<StreamOpcode>(static_cast<uint8_t>(from.op)), *stream, 0, 1);
        }
        return false;
    }

private:
    const PositionProgram& source_;
};

}  // namespace

std::optional<BitstreamProgram> lowerBitProgram(const PositionProgram& source) {
    if (source.branch_count > kMaxBitstreamPatterns || source.op_count > kMaxPositionOps) return std::nullopt;
    Lowering lowering(source);
    BitstreamProgram& program = lowering.program;
    for (uint8_t b = 0; b < source.branch_count; ++b) {
        const PositionBranch& branch = source.branches[b];
        // The sum is an int and cannot wrap at 8 bits: first op 250 with 10 ops gives 260 and is
        // refused.
        if (branch.first_op + branch.op_count > source.op_count) return std::nullopt;
        // Counted in the output program, so the pattern's op range holds wherever the source
        // branch started.
        const uint8_t first = program.op_count;
        for (uint8_t i = 0; i < branch.op_count; ++i) {
            if (!lowering.lower(source.ops[branch.first_op + i])) return std::nullopt;
        }
        program.patterns[program.pattern_count++] = {first, static_cast<uint8_t>(program.op_count - first)};
    }
    return program;
}

}  // namespace prask
