/*
 * Gives each literal one bit in a group of eight and sets it in nibble tables for the literal's
 * leading bytes. As a bit belongs to one literal, it survives ANDing the first four lookups only
 * when both leading bytes match; the third byte is narrowed by its low nibble alone.
 */
#include "pattern/prefilter/teddy_build.h"

#include "common/bytes.h"

namespace prask {

std::optional<TeddySet> buildTeddy(LiteralList literals) {
    if (literals.empty() || literals.size() > 64) return std::nullopt;
    for (std::string_view literal : literals) {
        if (literal.size() < 2) return std::nullopt;
    }
    TeddySet teddy;
    for (size_t index = 0; index < literals.size(); ++index) {
        TeddySet::Group& group = teddy.groups[index / 8];
        // Literal 10 gets bit 4 (1 << 2) in group 1.
        uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        uint8_t a = byteAt(literals[index], 0);
        uint8_t b = byteAt(literals[index], 1);
        group.tables[0][a & 15] |= bit;
        group.tables[1][a >> 4] |= bit;
        group.tables[2][b & 15] |= bit;
        group.tables[3][b >> 4] |= bit;
        for (size_t v = 0; v < 16; ++v) {
            // A two-byte literal sets its bit in all 16 slots, so whatever byte follows can't rule
            // it out.
            bool any_third = literals[index].size() == 2;
            if (any_third || (byteAt(literals[index], 2) & 15) == v) group.third[v] |= bit;
        }
    }
    teddy.literals = literals;
    teddy.count = literals.size();
    teddy.group_count = (teddy.count - 1) / 8 + 1;
    return teddy;
}

}  // namespace prask
