// Closing the gaps of a block of bodies read into slots sized in advance.
//
// The packing load gives every listed file a slot of its listed size in one
// block, in corpus order, and reads it straight there. A slot is left partly
// or wholly unused when its file turned out binary, shrank or could not be
// read; the corpus wants its bodies back to back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// `bodies[i]` is the filled front of slot i (empty when nothing was kept)
// and `slot_sizes[i]` the slot's size; the slots lie back to back in one
// block, in order. Moves the bodies so that each follows the previous one with no gap,
// in the same order, and updates `bodies`. The run of bodies between two gaps
// that holds the most bytes stays where it is: bodies before it move up and
// bodies after it move down, so the bytes moved are those outside that run.
// Returns the number of bytes moved.
uint64_t closeBodyGaps(std::span<std::string_view> bodies, std::span<const uint64_t> slot_sizes);

}  // namespace prask
