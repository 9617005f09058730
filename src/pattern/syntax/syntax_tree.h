// The parsed form of a regex: a tree of SyntaxNode records that the NFA construction, the interning and the
// pattern analyses read. Counted repetition shares the repeated subtree between its parents, so the tree is a
// directed acyclic graph; consumers treat it as a tree, but every walk is iterative (concatenation chains are as
// deep as the pattern is long) and may visit a shared node once per reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/code_point_range.h"

namespace prask {

// Deeper group nesting is a BadPattern: it bounds the parser's recursion (one short chain of calls per group).
inline constexpr size_t kMaxGroupDepth = 256;

// The largest count of a counted repetition.
inline constexpr uint32_t kMaxRepeatCount = 1000;

enum class SyntaxKind : uint8_t {
    Empty = 0,
    ByteClass = 1,
    CodePointClass = 2,
    LineStart = 3,
    LineEnd = 4,
    TextStart = 5,
    TextEnd = 6,
    WordLook = 7,
    Concat = 8,
    Alternate = 9,
    Star = 10,
    Plus = 11,
    Optional = 12,
    Capture = 13,
};

// Truth tables of word assertions: bit (2 x word before + word after) is set where the assertion holds.
inline constexpr uint8_t kWordBoundary = 6;     // \b
inline constexpr uint8_t kNotWordBoundary = 9;  // \B
inline constexpr uint8_t kWordStart = 2;        // \< \b{start}
inline constexpr uint8_t kWordEnd = 4;          // \> \b{end}
inline constexpr uint8_t kWordStartHalf = 3;    // \b{start-half}: no word character before
inline constexpr uint8_t kWordEndHalf = 5;      // \b{end-half}: no word character after

// One node. Only the fields of its kind carry meaning.
struct SyntaxNode {
    SyntaxKind kind = SyntaxKind::Empty;
    bool lazy = false;       // Star, Plus, Optional
    uint8_t word_mask = 0;   // WordLook: the truth table in the low 4 bits
    uint32_t group = 0;      // Capture: 1 for the first group
    ByteSet bytes;           // ByteClass
    std::span<const CodePointRange> ranges;  // CodePointClass: sorted, disjoint, some hi >= 128
    SyntaxNode* left = nullptr;   // Concat, Alternate; the child of Star, Plus, Optional, Capture
    SyntaxNode* right = nullptr;  // Concat, Alternate
};

// The flags a parse starts from.
struct ParseOptions {
    bool case_insensitive = false;
    bool multi_line = false;
    bool multi_line_soft = false;  // the same as multi_line for the parser
    bool dot_all = false;
    bool unicode = false;
    bool whole_word = false;  // wrap the tree in half word boundaries
    bool strip_cr = false;    // remove U+000D from every class
    bool extended = false;
};

// Owns the nodes and range lists of one parse. Moving it keeps every node address valid.
class SyntaxArena {
public:
    SyntaxNode* make(SyntaxKind kind) {
        SyntaxNode& node = nodes_.emplace_back();
        node.kind = kind;
        return &node;
    }
    std::span<const CodePointRange> keep(std::vector<CodePointRange> ranges) {
        return range_lists_.emplace_back(std::move(ranges));
    }
    size_t nodeCount() const { return nodes_.size(); }

private:
    std::deque<SyntaxNode> nodes_;
    std::deque<std::vector<CodePointRange>> range_lists_;
};

struct SyntaxTree {
    SyntaxArena arena;
    SyntaxNode* root = nullptr;
};

}  // namespace prask
