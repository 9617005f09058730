// The class-stream program of the bit-parallel matcher: up to six byte classes
// (class nodes) and up to four op lists (one per top-level alternative) that
// move a marker stream over the buffer. The pattern compiler fills a zeroed
// record; the runner (bitstream/bitstream_runner.h) only reads it, so one
// program may be run by many threads at once.
//
// Positions 0..n of an n-byte buffer: position p lies just before byte p. A
// class stream marks position p when p < n and byte p is in the class; the
// marker stream marks the positions where the ops so far accept a run of bytes
// ending just before them. A pattern matches when a marker is left at any
// position 0..n.
//
// Invariants the builder keeps and the runner relies on without checking:
//   - node_count <= 6, pattern_count <= 4, every pattern's ops lie in ops[];
//   - every op except StartOfBuffer and EndOfBuffer names a node below
//     node_count (those two read no stream; their stream field means nothing);
//   - carry slots lie in 0..63 and no two ops share one: Repeat and RepeatUpTo
//     own `count` consecutive slots from first_slot, Star, StartOfLine and the
//     word ops one, EndOfLine, StartOfBuffer and EndOfBuffer none;
//   - a Circuit has at most 40 steps; step j reads operand codes 0..17 and the
//     temporaries of steps before j; its result is a code 0..17 or one of its
//     temporaries.
#pragma once

#include <array>
#include <cstdint>

#include "pattern/forms/byte_set.h"

namespace prask {

enum class ClassNodeKind : uint8_t {
    NoByte = 0,
    AnyByte = 1,
    OneByte = 2,      // the low byte of ranges[0]
    OneRange = 3,     // ranges[0]
    TwoRanges = 4,    // ranges[0..1]
    ThreeRanges = 5,  // ranges[0..2]
    FourRanges = 6,   // ranges[0..3]
    Circuit = 7,      // a boolean circuit over the eight bits of the byte
};

// An inclusive byte range. high 255 has no upper bound test; low > high holds
// no byte. Ranges of one node need not be ordered or disjoint.
struct ByteRange {
    uint8_t low = 0;
    uint8_t high = 0;
};

// Operand codes of a circuit step: 0..7 bit k of the byte, 8..15 its
// complement (k = code - 8), 16 constant 0, 17 constant 1, 18.. temporary
// code - 18 of the same node.
namespace circuit_operand {
inline constexpr uint8_t kNotBit0 = 8;
inline constexpr uint8_t kZero = 16;
inline constexpr uint8_t kOne = 17;
inline constexpr uint8_t kFirstTemporary = 18;
}  // namespace circuit_operand

// Step j stores (a AND b) when bit 0 of combine is set, else (a OR b), as
// temporary j; the other bits of combine carry nothing.
struct CircuitStep {
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t combine = 0;
};

inline constexpr int kMaxCircuitSteps = 40;

struct ClassNode {
    std::array<CircuitStep, kMaxCircuitSteps> steps{};  // Circuit only
    uint8_t step_count = 0;                              // Circuit only
    uint8_t result_operand = 0;                          // Circuit only: the node's class
    ClassNodeKind kind = ClassNodeKind::NoByte;
    std::array<ByteRange, 4> ranges{};  // OneByte to FourRanges
};

// What each op does to the marker stream M, with S the stream of its node and
// P = S advanced by one position (the byte before the position is in the
// class; never at position 0):
enum class StreamOpcode : uint8_t {
    Repeat = 0,           // count times: M = advance(M & S)
    RepeatUpTo = 1,       // count times: M |= advance(M & S)
    Star = 2,             // M |= ((M & S) + S) ^ S, position 0 the lowest bit
    StartOfLine = 3,      // M &= advance(S) | {0}
    EndOfLine = 4,        // M &= S | {n}
    StartOfBuffer = 5,    // M &= {0}
    EndOfBuffer = 6,      // M &= {n}
    WordBoundary = 7,     // M &= S ^ P
    NotWordBoundary = 8,  // M &= ~(S ^ P)
    StartOfWord = 9,      // M &= S & ~P
    EndOfWord = 10,       // M &= P & ~S
    StartHalf = 11,       // M &= ~P
    EndHalf = 12,         // M &= ~S
};

struct StreamOp {
    StreamOpcode opcode = StreamOpcode::Repeat;
    uint8_t stream = 0;      // class node index
    uint8_t count = 0;       // steps of Repeat and RepeatUpTo
    uint8_t first_slot = 0;  // first carry slot owned
};

// One top-level alternative: ops[first_op .. first_op + op_count). With no op
// every position stays marked, so the pattern matches every buffer.
struct PatternOps {
    uint8_t first_op = 0;
    uint8_t op_count = 0;
};

inline constexpr int kMaxClassNodes = 6;
inline constexpr int kMaxStreamOps = 24;
inline constexpr int kMaxBitstreamPatterns = 4;
inline constexpr int kCarrySlots = 64;

struct BitstreamProgram {
    // The builder's copy of each node's byte set, to reuse a node for an
    // identical class; the runner does not read it.
    std::array<ByteSet, kMaxClassNodes> class_sets{};
    std::array<ClassNode, kMaxClassNodes> nodes{};
    uint8_t node_count = 0;
    std::array<StreamOp, kMaxStreamOps> ops{};
    uint8_t op_count = 0;  // builder's bookkeeping; the runner reaches ops through patterns
    std::array<PatternOps, kMaxBitstreamPatterns> patterns{};
    uint8_t pattern_count = 0;
    uint8_t carry_slots_used = 0;  // builder's bookkeeping
};

}  // namespace prask
