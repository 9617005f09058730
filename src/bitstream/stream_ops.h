// The op lists of a program over one 128-position piece of the buffer, on the
// two 64-bit halves of each stream, with each op's state carried to the next
// piece in the carry area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pattern/forms/bitstream_program.h"

namespace prask {

// 128 positions: bit i of the piece is bit i of low (i < 64) or bit i - 64 of
// high. Same layout as an SSE register stored to memory.
struct PieceBits {
    uint64_t low = 0;
    uint64_t high = 0;
};

// What an op carries into the next piece: `carry` (0 or 1) enters position 0
// of the next piece; the second word is always 0.
struct CarrySlot {
    uint64_t carry = 0;
    uint64_t unused = 0;
};

// One per run, zeroed at its start, so nothing carries into the first piece.
using CarryArea = std::array<CarrySlot, kCarrySlots>;

// Runs every pattern's ops over the piece that starts at buffer offset `start`
// of a buffer of `len` bytes, reading node i's class stream from streams[i],
// and advances the carry area. Returns whether some pattern leaves a marker at
// a piece position 0..last (all 128 when last >= 127).
bool runStreamOps(const BitstreamProgram& program, CarryArea& carries, const PieceBits* streams, size_t len,
                  size_t start, size_t last);

// Positions 0..count-1 of a piece (count 0 to 128).
PieceBits firstPositions(size_t count);

}  // namespace prask
