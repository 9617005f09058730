#include "bitstream/bitstream_runner.h"

#include <cstring>

#include "bitstream/bit_planes.h"
#include "bitstream/class_streams.h"
#include "bitstream/stream_ops.h"

namespace prask {
namespace {

constexpr size_t kPiece = 128;
constexpr size_t kPiecesPerBlock = 8;
constexpr size_t kBlock = kPiece * kPiecesPerBlock;

template <int W>
void complementPlanes(PlaneWords<W>& planes) {
    const __m128i ones = _mm_set1_epi8(-1);
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < W; ++j) planes.inverse[k][j] = _mm_xor_si128(planes.plane[k][j], ones);
    }
}

PieceBits toPieceBits(__m128i word) {
    PieceBits bits;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&bits), word);
    return bits;
}

// Eight whole pieces at `block`, which lies at buffer offset start. Every
// piece runs, in order, before any result counts: the carries of the later
// pieces are part of the run.
bool runBlock(const BitstreamProgram& program, CarryArea& carries, CircuitTemporaries<8>& temporaries, size_t len,
              size_t start, const char* block) {
    PlaneWords<8> planes;
    for (size_t j = 0; j < kPiecesPerBlock; ++j) {
        BitPlanes piece;
        transposeToBitPlanes(piece, block + kPiece * j);
        for (int k = 0; k < 8; ++k) planes.plane[k][j] = piece[k];
    }
    complementPlanes(planes);
    std::array<StreamWords<8>, kMaxClassNodes> node_streams;
    for (int i = 0; i < program.node_count; ++i) {
        computeClassStream<8>(program.nodes[i], planes, temporaries, node_streams[i]);
    }
    bool matched = false;
    std::array<PieceBits, kMaxClassNodes> streams;
    for (size_t j = 0; j < kPiecesPerBlock; ++j) {
        for (int i = 0; i < program.node_count; ++i) streams[i] = toPieceBits(node_streams[i][j]);
        matched |= runStreamOps(program, carries, streams.data(), len, start + kPiece * j, kPiece);
    }
    return matched;
}

// One piece at buffer offset start whose first `valid` (0 to 128) of the 128
// readable bytes belong to the buffer; the rest belong to no class. Positions
// 0..valid count, so the end of the buffer is seen in the last piece.
bool runBitstreamTail(const BitstreamProgram& program, CarryArea& carries, CircuitTemporaries<1>& temporaries,
                      size_t len, size_t start, const char* bytes, size_t valid) {
    BitPlanes piece;
    transposeToBitPlanes(piece, bytes);
    PlaneWords<1> planes;
    for (int k = 0; k < 8; ++k) planes.plane[k][0] = piece[k];
    complementPlanes(planes);
    const PieceBits in_buffer = firstPositions(valid);
    std::array<PieceBits, kMaxClassNodes> streams;
    for (int i = 0; i < program.node_count; ++i) {
        StreamWords<1> stream;
        computeClassStream<1>(program.nodes[i], planes, temporaries, stream);
        PieceBits bits = toPieceBits(stream[0]);
        streams[i] = {bits.low & in_buffer.low, bits.high & in_buffer.high};
    }
    return runStreamOps(program, carries, streams.data(), len, start, valid);
}

}  // namespace

bool runBitstreamProgram(const BitstreamProgram& program, const char* data, size_t len) {
    CarryArea carries{};
    size_t s = 0;
    if (len >= kBlock) {
        CircuitTemporaries<8> temporaries;
        for (; len - s >= kBlock; s += kBlock) {
            if (runBlock(program, carries, temporaries, len, s, data + s)) return true;
        }
    }
    CircuitTemporaries<1> temporaries;
    for (; len - s >= kPiece; s += kPiece) {
        if (runBitstreamTail(program, carries, temporaries, len, s, data + s, kPiece)) return true;
    }
    // Always run, even with no byte left: when len is a multiple of 128 the
    // end position is position 0 of this piece.
    alignas(16) char last[kPiece] = {};
    size_t rest = len - s;
    if (rest != 0) std::memcpy(last, data + s, rest);
    return runBitstreamTail(program, carries, temporaries, len, s, last, rest);
}

}  // namespace prask
