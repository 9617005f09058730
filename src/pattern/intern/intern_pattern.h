// Interning of a parsed pattern: the tree becomes a deduplicated graph (equal subtrees share an id), chains of
// concatenations and alternations are rebuilt balanced (runs of one item in a concatenation by binary powering),
// the graph is simplified, and every node gets its facts.
#pragma once

#include <cstdint>
#include <vector>

#include "pattern/intern/intern_table.h"
#include "pattern/intern/node_facts.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

struct InternResult {
    InternTable table;  // table.root: the root after the simplifications
    std::vector<NodeFacts> facts;  // one per node of the table
    uint64_t nodes_before_rewrite = 0;
    uint64_t reachable = 0;  // nodes reachable from the root
    uint32_t changed = 0;    // nodes present before the rewrite whose id it changed
};

// The tree's range lists must outlive the result.
InternResult internPattern(const SyntaxNode* root);

}  // namespace prask
