#include "bitstream/stream_ops.h"

namespace prask {
namespace {

PieceBits operator&(PieceBits a, PieceBits b) { return {a.low & b.low, a.high & b.high}; }
PieceBits operator|(PieceBits a, PieceBits b) { return {a.low | b.low, a.high | b.high}; }
PieceBits operator^(PieceBits a, PieceBits b) { return {a.low ^ b.low, a.high ^ b.high}; }
PieceBits operator~(PieceBits a) { return {~a.low, ~a.high}; }

uint64_t topBit(PieceBits a) { return a.high >> 63; }

// Every position one up, with `carry_in` (0 or 1) entering position 0.
PieceBits advance(PieceBits a, uint64_t carry_in) {
    return {(a.low << 1) | carry_in, (a.high << 1) | (a.low >> 63)};
}

// a + b + carry over one half; carry is 0 or 1 in and out. Both partial sums
// are tested, so an all-ones half with a carry in still carries out.
uint64_t addHalf(uint64_t a, uint64_t b, uint64_t& carry) {
    uint64_t sum = a + b;
    uint64_t out = sum < a;
    uint64_t with_carry = sum + carry;
    out |= with_carry < sum;
    carry = out;
    return with_carry;
}

// Position p of a piece alone.
PieceBits position(size_t p) {
    if (p < 64) return {uint64_t{1} << p, 0};
    return {0, uint64_t{1} << (p - 64)};
}

PieceBits applyOp(const StreamOp& op, PieceBits m, const PieceBits* streams, CarryArea& carries, PieceBits end_bit,
                  PieceBits start_bit) {
    // StartOfBuffer and EndOfBuffer read no stream: their stream field may lie
    // past the nodes, so nothing is fetched for them.
    switch (op.opcode) {
        case StreamOpcode::StartOfBuffer:
            return m & start_bit;
        case StreamOpcode::EndOfBuffer:
            return m & end_bit;
        default:
            break;
    }
    const PieceBits s = streams[op.stream];
    switch (op.opcode) {
        case StreamOpcode::Repeat:
            for (unsigned t = 0; t < op.count; ++t) {
                uint64_t& carry = carries[op.first_slot + t].carry;
                PieceBits x = m & s;
                m = advance(x, carry);
                carry = topBit(x);
            }
            return m;
        case StreamOpcode::RepeatUpTo:
            for (unsigned t = 0; t < op.count; ++t) {
                uint64_t& carry = carries[op.first_slot + t].carry;
                PieceBits x = m & s;
                m = m | advance(x, carry);
                carry = topBit(x);
            }
            return m;
        case StreamOpcode::Star: {
            uint64_t& carry = carries[op.first_slot].carry;
            PieceBits x = m & s;
            uint64_t c = carry;
            PieceBits y;
            y.low = addHalf(x.low, s.low, c);
            y.high = addHalf(x.high, s.high, c);
            carry = c;
            return m | (y ^ s);
        }
        case StreamOpcode::EndOfLine:
            return m & (s | end_bit);
        default:
            break;
    }
    // The ops that look at the byte before each position.
    uint64_t& carry = carries[op.first_slot].carry;
    PieceBits before = advance(s, carry);
    carry = topBit(s);
    switch (op.opcode) {
        case StreamOpcode::StartOfLine:
            return m & (before | start_bit);
        case StreamOpcode::WordBoundary:
            return m & (s ^ before);
        case StreamOpcode::NotWordBoundary:
            return m & ~(s ^ before);
        case StreamOpcode::StartOfWord:
            return m & s & ~before;
        case StreamOpcode::EndOfWord:
            return m & before & ~s;
        case StreamOpcode::StartHalf:
            return m & ~before;
        case StreamOpcode::EndHalf:
            return m & ~s;
        default:
            return m;
    }
}

}  // namespace

PieceBits firstPositions(size_t count) {
    constexpr uint64_t kAll = ~uint64_t{0};
    if (count >= 128) return {kAll, kAll};
    if (count >= 64) return {kAll, count == 64 ? 0 : kAll >> (128 - count)};
    return {count == 0 ? 0 : kAll >> (64 - count), 0};
}

bool runStreamOps(const BitstreamProgram& program, CarryArea& carries, const PieceBits* streams, size_t len,
                  size_t start, size_t last) {
    // The end position n and the start position 0, where they fall in this
    // piece. start > len gives no end bit (the unsigned difference is huge).
    PieceBits end_bit = len - start <= 127 ? position(len - start) : PieceBits{};
    PieceBits start_bit = start == 0 ? position(0) : PieceBits{};
    PieceBits acc;
    for (int p = 0; p < program.pattern_count; ++p) {
        const PatternOps& pattern = program.patterns[p];
        PieceBits m{~uint64_t{0}, ~uint64_t{0}};
        for (int i = 0; i < pattern.op_count; ++i) {
            m = applyOp(program.ops[pattern.first_op + i], m, streams, carries, end_bit, start_bit);
        }
        acc = acc | m;
    }
    if (last < 127) acc = acc & firstPositions(last + 1);
    return (acc.low | acc.high) != 0;
}

}  // namespace prask
