// Runs a bitstream program over a byte buffer: does a match of one of its
// patterns end at some position 0..len? Exact, not a filter.
//
// The buffer is read once, in 1024-byte blocks of eight 128-byte pieces, then
// piece by piece; the last 0 to 127 bytes are copied into a zeroed piece, so no
// byte outside the buffer is read. Stops at the first block or piece that
// reports a match. Allocates nothing and cannot fail; the program is only
// read, so threads may share it.
#pragma once

#include <cstddef>

#include "pattern/forms/bitstream_program.h"

namespace prask {

// data may be null when len is 0.
bool runBitstreamProgram(const BitstreamProgram& program, const char* data, size_t len);

}  // namespace prask
