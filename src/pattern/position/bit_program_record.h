// What the bit-parallel runner reads: an accepted position program and the size of its tables.
#pragma once

#include <cstdint>
#include <expected>

#include "pattern/position/position_program.h"

namespace prask {

struct BitProgramRecord {
    PositionProgram program;
    uint64_t footprint = 0;
    uint16_t op_footprint = 0;  // the ops' share of the footprint, capped at 65,535
    uint8_t range_classes = 0;  // classes tested by byte ranges
    uint8_t formula_classes = 0;
    uint8_t position_count = 0;
};

// The record of a compiled program, or Footprint when its tables would pass kMaxPositionFootprint.
std::expected<BitProgramRecord, PositionDecline> makeBitProgramRecord(const PositionProgram& program);

}  // namespace prask
