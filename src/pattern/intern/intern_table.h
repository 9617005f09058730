// The deduplicated node graph of a pattern: structurally equal subtrees share one 32-bit id, and a node's id is
// always larger than its children's ids, so every pass over the graph is one loop over ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/code_point_range.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

inline constexpr uint32_t kNoNode = 0xFFFFFFFF;

// A node without its children. Only the fields of its kind carry meaning (the rest stay zero, so that keys
// compare whole).
struct InternNode {
    SyntaxKind kind = SyntaxKind::Empty;
    uint8_t flag = 0;    // Star, Plus, Optional: lazy; WordLook: the truth table
    uint32_t group = 0;  // Capture
    ByteSet bytes;       // ByteClass
    std::span<const CodePointRange> ranges;  // CodePointClass, compared by value
};

struct InternChildren {
    uint32_t left = kNoNode;  // also the only child of Star, Plus, Optional, Capture
    uint32_t right = kNoNode;

    friend constexpr bool operator==(const InternChildren&, const InternChildren&) = default;
};

class InternTable {
public:
    // The id of the equal node, appending it when there is none.
    uint32_t intern(const InternNode& node, InternChildren children);

    // A range list that lives as long as the table (the joined lists of merged alternatives).
    std::span<const CodePointRange> keep(std::vector<CodePointRange> ranges) {
        return kept_ranges_.emplace_back(std::move(ranges));
    }

    const InternNode& node(uint32_t id) const { return nodes_[id]; }
    InternChildren children(uint32_t id) const { return children_[id]; }
    size_t size() const { return nodes_.size(); }

    uint32_t root = kNoNode;

private:
    // A copy of the node and its children: the index stays valid when the table moves.
    struct Key {
        InternNode node;
        InternChildren children;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const;
    };

    std::vector<InternNode> nodes_;
    std::vector<InternChildren> children_;
    std::unordered_map<Key, uint32_t, KeyHash, KeyEqual> index_;
    std::deque<std::vector<CodePointRange>> kept_ranges_;
};

}  // namespace prask
