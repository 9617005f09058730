/*
 * Measures an accepted position program's tables, refuses it above the footprint limit, and
 * otherwise packs it with its class and op figures.
 */
#include "pattern/position/bit_program_record.h"

#include <algorithm>

namespace prask {

std::expected<BitProgramRecord, PositionDecline> makeBitProgramRecord(const PositionProgram& program) {
    BitProgramRecord record;
    record.footprint = positionFootprint(program);
    if (record.footprint > kMaxPositionFootprint) return std::unexpected(PositionDecline::Footprint);
    // Without ops only the base and the class tests remain, so the difference is the ops' share:
    // 120 for a single Run of 3.
    PositionProgram classes_only = program;
    classes_only.op_count = 0;
    uint64_t op_share = record.footprint - positionFootprint(classes_only);
    record.op_footprint = static_cast<uint16_t>(std::min<uint64_t>(op_share, 65535));
    for (uint8_t i = 0; i < program.class_count; ++i) {
        if (program.class_tests[i].kind == ClassTestKind::Formula) {
            ++record.formula_classes;
        } else {
            ++record.range_classes;
        }
    }
    record.position_count = program.position_count;
    record.program = program;
    return record;
}

}  // namespace prask
