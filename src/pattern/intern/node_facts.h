// What is known of every match of an interned node: the literal strings it equals, starts with, ends with or
// contains, the bytes it can start with, its length bounds and a few flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/intern/intern_table.h"

namespace prask {

inline constexpr uint32_t kUnboundedLength = 0xFFFFFFFF;

// Longer literals are cut to this length (a prefix keeps its start, a suffix its end, and a required literal
// any part of it stays required), and a node whose exact string would be longer has none: counted repetition
// nested three deep would otherwise ask for a string of a billion bytes.
inline constexpr size_t kMaxFactLiteral = 65536;

struct NodeFacts {
    std::optional<std::string> exact;  // none: no single exact string; "" matches only the empty string
    std::string prefix;    // every match starts with it
    std::string suffix;    // every match ends with it
    std::string required;  // every match contains it (the longest one found)
    ByteSet first_bytes;   // what a non-empty match can start with
    uint32_t min_len = 0;
    uint32_t max_len = 0;     // kUnboundedLength for unbounded
    uint32_t leaf_count = 0;  // leaf occurrences below, shared subtrees counted per reference; saturating
    bool nullable = false;
    bool line_anchored = false;  // every match begins at a line-start or text-start anchor
    uint8_t repeat_depth = 0;    // most star and plus nodes on a path down to a leaf; saturating at 255
    bool has_code_point_class = false;
};

// Facts of every node of the table, in id order (children first).
std::vector<NodeFacts> computeNodeFacts(const InternTable& table);

// The UTF-8 encoding of a class that holds exactly one code point (not a surrogate); none otherwise.
std::optional<std::string> codePointLiteral(std::span<const CodePointRange> ranges);

}  // namespace prask
