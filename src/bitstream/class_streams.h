// Class streams of the class nodes, computed from bit planes. One word covers
// a 128-byte piece; a 1024-byte block is eight pieces evaluated together, so a
// node's kind is dispatched once per block and every step works on W words.
#pragma once

#include <emmintrin.h>

#include <array>

#include "pattern/forms/bitstream_program.h"

namespace prask {

// W consecutive pieces of one stream (a plain array: std::array would drop the
// vector type's attributes).
template <int W>
struct StreamWords {
    __m128i word[W];
    __m128i& operator[](int j) { return word[j]; }
    const __m128i& operator[](int j) const { return word[j]; }
};

// Plane k of W pieces and its complement.
template <int W>
struct PlaneWords {
    std::array<StreamWords<W>, 8> plane;
    std::array<StreamWords<W>, 8> inverse;
};

// Scratch for the steps of one Circuit; every circuit overwrites it from
// entry 0 on.
template <int W>
using CircuitTemporaries = std::array<StreamWords<W>, kMaxCircuitSteps>;

// Writes into `out` the words of the node's class stream: bit i of word j set
// when byte i of piece j is in the class. Bytes beyond the buffer are not
// masked here.
template <int W>
void computeClassStream(const ClassNode& node, const PlaneWords<W>& planes, CircuitTemporaries<W>& temporaries,
                        StreamWords<W>& out);

extern template void computeClassStream<1>(const ClassNode&, const PlaneWords<1>&, CircuitTemporaries<1>&,
                                           StreamWords<1>&);
extern template void computeClassStream<8>(const ClassNode&, const PlaneWords<8>&, CircuitTemporaries<8>&,
                                           StreamWords<8>&);

}  // namespace prask
