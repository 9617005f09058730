// Code point classes while they are built: an unsorted list of ranges that the class parsers fill, the set
// operations on it, and the step that turns a finished list into a class node.
#pragma once

#include <cstdint>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/code_point_range.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Unsorted while filled; the operations below sort and merge it where they need to.
using RangeBuilder = std::vector<CodePointRange>;

// Sorts by (lo, hi) and merges ranges that overlap or touch.
void normalizeRanges(RangeBuilder& ranges);

// Each run of consecutive member bytes as one range (bytes 0x80 to 0xFF become U+0080 to U+00FF).
void addByteSetRanges(RangeBuilder& ranges, const ByteSet& set);

void removeCodePoint(RangeBuilder& ranges, uint32_t code_point);

// Adds every simple case variant of every member.
void addSimpleCaseFolds(RangeBuilder& ranges);

// The gaps of the list within U+0000..U+10FFFF.
void complementRanges(RangeBuilder& ranges);

// Keeps what both hold.
void intersectRanges(RangeBuilder& ranges, RangeBuilder other);

// Makes `node` a ByteClass when every member is below 128, else a CodePointClass whose list the arena keeps.
void finishClass(SyntaxArena& arena, RangeBuilder ranges, SyntaxNode& node);

}  // namespace prask
