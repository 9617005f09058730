/*
 * Turns a class node into a bit stream marking which bytes belong to the class, using only bitwise
 * operations on the bit planes, so W pieces are handled at once without looking at single bytes.
 * The entry point picks a method by node kind: a constant fill, an AND of eight planes for one
 * byte, comparisons ORed together for ranges, or a list of AND/OR steps for a circuit. Only
 * circuits touch the caller's temporaries, and nothing in them has to survive from one call to the
 * next.
 */
#include "bitstream/class_streams.h"

namespace prask {
namespace {

template <int W>
void fill(StreamWords<W>& out, __m128i value) {
    for (int j = 0; j < W; ++j) out[j] = value;
}

// Bytes whose value is below c (0 to 256), bit-serially from the top bit:
// `equal` marks bytes whose bits so far equal c's, `less` those already below.
template <int W>
void below(const PlaneWords<W>& planes, unsigned c, StreamWords<W>& less) {
    if (c == 0) return fill<W>(less, _mm_setzero_si128());
    // 256 needs a ninth bit: the loop below would see eight zero bits and mark nothing instead of
    // everything.
    if (c >= 256) return fill<W>(less, _mm_set1_epi8(-1));
    StreamWords<W> equal;
    bool top = (c >> 7) & 1;
    for (int j = 0; j < W; ++j) {
        equal[j] = top ? planes.plane[7][j] : planes.inverse[7][j];
        less[j] = top ? planes.inverse[7][j] : _mm_setzero_si128();
    }
    // Where c has a 1, an equal byte with a 0 becomes less; where c has a 0, a byte with a 1 is
    // greater and just leaves `equal`. For c = 0x3A, byte 0x35 stays equal through bit 4 and
    // becomes less at bit 3.
    for (int k = 6; k >= 0; --k) {
        if ((c >> k) & 1) {
            for (int j = 0; j < W; ++j) {
                less[j] = _mm_or_si128(less[j], _mm_and_si128(equal[j], planes.inverse[k][j]));
                equal[j] = _mm_and_si128(equal[j], planes.plane[k][j]);
            }
        } else {
            for (int j = 0; j < W; ++j) equal[j] = _mm_and_si128(equal[j], planes.inverse[k][j]);
        }
    }
}

// ORs the bytes low..high into out. high + 1 is taken in full width, so a
// range that ends at 0xFF has no upper test rather than an empty one.
template <int W>
void addRange(const PlaneWords<W>& planes, ByteRange range, StreamWords<W>& out) {
    StreamWords<W> not_below_low;
    StreamWords<W> below_end;
    below<W>(planes, range.low, not_below_low);
    below<W>(planes, unsigned{range.high} + 1, below_end);
    // not_below_low holds the bytes below range.low, and andnot inverts it here. For 0x30..0x39
    // this keeps bytes below 0x3A that are not below 0x30.
    for (int j = 0; j < W; ++j) out[j] = _mm_or_si128(out[j], _mm_andnot_si128(not_below_low[j], below_end[j]));
}

// The tests rely on the codes ascending: planes, complements, zero, one, temporaries. The result
// refers into the arguments, so they must outlive it.
template <int W>
const StreamWords<W>& operandValue(uint8_t code, const PlaneWords<W>& planes,
                                   const CircuitTemporaries<W>& temporaries, const StreamWords<W>& zeros,
                                   const StreamWords<W>& ones) {
    using namespace circuit_operand;
    if (code < kNotBit0) return planes.plane[code];
    if (code < kZero) return planes.inverse[code - kNotBit0];
    if (code == kZero) return zeros;
    if (code == kOne) return ones;
    return temporaries[code - kFirstTemporary];
}

template <int W>
void runCircuit(const ClassNode& node, const PlaneWords<W>& planes, CircuitTemporaries<W>& temporaries,
                StreamWords<W>& out) {
    StreamWords<W> zeros;
    StreamWords<W> ones;
    fill<W>(zeros, _mm_setzero_si128());
    fill<W>(ones, _mm_set1_epi8(-1));
    for (int s = 0; s < node.step_count; ++s) {
        const CircuitStep& step = node.steps[s];
        const StreamWords<W>& a = operandValue<W>(step.a, planes, temporaries, zeros, ones);
        const StreamWords<W>& b = operandValue<W>(step.b, planes, temporaries, zeros, ones);
        // Step s writes entry s, so operands may name only earlier steps; a later entry would hold
        // leftovers or nothing defined.
        StreamWords<W>& t = temporaries[s];
        // Only the low bit of combine counts: odd means AND, even means OR.
        if (step.combine & 1) {
            for (int j = 0; j < W; ++j) t[j] = _mm_and_si128(a[j], b[j]);
        } else {
            for (int j = 0; j < W; ++j) t[j] = _mm_or_si128(a[j], b[j]);
        }
    }
    // A copy, not a reference: the temporaries belong to the next circuit too.
    out = operandValue<W>(node.result_operand, planes, temporaries, zeros, ones);
}

}  // namespace

template <int W>
void computeClassStream(const ClassNode& node, const PlaneWords<W>& planes, CircuitTemporaries<W>& temporaries,
                        StreamWords<W>& out) {
    switch (node.kind) {
        case ClassNodeKind::NoByte:
            return fill<W>(out, _mm_setzero_si128());
        case ClassNodeKind::AnyByte:
            return fill<W>(out, _mm_set1_epi8(-1));
        case ClassNodeKind::OneByte: {
            uint8_t v = node.ranges[0].low;
            for (int j = 0; j < W; ++j) {
                __m128i m = _mm_set1_epi8(-1);
                // For v = 0x41, planes 0 and 6 are taken as they are and the other six
                // complemented.
                for (int k = 0; k < 8; ++k) {
                    m = _mm_and_si128(m, ((v >> k) & 1) ? planes.plane[k][j] : planes.inverse[k][j]);
                }
                out[j] = m;
            }
            return;
        }
        case ClassNodeKind::OneRange:
        case ClassNodeKind::TwoRanges:
        case ClassNodeKind::ThreeRanges:
        case ClassNodeKind::FourRanges: {
            // Needs the four range kinds to keep consecutive values: TwoRanges gives 2.
            int count = static_cast<int>(node.kind) - static_cast<int>(ClassNodeKind::OneRange) + 1;
            fill<W>(out, _mm_setzero_si128());
            for (int r = 0; r < count; ++r) addRange<W>(planes, node.ranges[r], out);
            return;
        }
        case ClassNodeKind::Circuit:
            return runCircuit<W>(node, planes, temporaries, out);
    }
    // No builder makes another kind; an empty class keeps the run defined.
    fill<W>(out, _mm_setzero_si128());
}

// The template bodies are visible only here, so another width needs its own instantiation.
template void computeClassStream<1>(const ClassNode&, const PlaneWords<1>&, CircuitTemporaries<1>&,
                                    StreamWords<1>&);
template void computeClassStream<8>(const ClassNode&, const PlaneWords<8>&, CircuitTemporaries<8>&,
                                    StreamWords<8>&);

}  // namespace prask
