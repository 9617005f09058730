// The position program lowered into the bitstream runner's program: each class
// becomes a class node (its byte ranges, or a circuit from its bit formula),
// each branch one op list, and the ops get their carry slots in order.
#pragma once

#include <optional>

#include "pattern/forms/bitstream_program.h"
#include "pattern/position/position_program.h"

namespace prask {

// Nothing when the program would break a limit of the runner (class nodes, ops,
// patterns, carry slots, circuit steps), or when a line anchor or word
// assertion does not read the newline or word class; the strategy then does
// not choose the bit-parallel program.
std::optional<BitstreamProgram> lowerBitProgram(const PositionProgram& program);

}  // namespace prask
