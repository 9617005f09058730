/*
 * Computes a literal set for each node the root reaches, in two passes over the node ids. The
 * downward pass marks reachable nodes; the upward pass then finds the children's sets already
 * filled in and combines them with the node's own required literal. The sets are views into
 * interned.facts and become owned strings only on return.
 */
#include "pattern/prefilter/graph_literal_sets.h"

#include <algorithm>
#include <string_view>

namespace prask {
namespace {

using NodeSet = std::vector<std::string_view>;  // slices of the graph's facts

// An empty set yields SIZE_MAX, which would look like the best possible set, so callers test for
// emptiness first.
size_t shortest(const NodeSet& set) {
    size_t length = SIZE_MAX;
    for (std::string_view literal : set) length = std::min(length, literal.size());
    return length;
}

}  // namespace

std::vector<std::string> rootLiteralSet(const InternResult& interned) {
    const InternTable& table = interned.table;
    const uint32_t root = table.root;
    // Ids descend from parents to children, so one pass downwards marks what
    // the root reaches.
    std::vector<bool> marked(root + 1);
    marked[root] = true;
    for (uint32_t id = root + 1; id-- > 0;) {
        if (!marked[id]) continue;
        InternChildren children = table.children(id);
        if (children.left != kNoNode) marked[children.left] = true;
        if (children.right != kNoNode) marked[children.right] = true;
    }

    std::vector<NodeSet> sets(root + 1);
    for (uint32_t id = 0; id <= root; ++id) {
        if (!marked[id]) continue;
        const std::string& required = interned.facts[id].required;
        NodeSet& set = sets[id];
        // A required literal of three or more bytes is taken alone, without looking at the
        // children.
        if (required.size() >= 3) {
            set = {required};
            continue;
        }
        InternChildren children = table.children(id);
        switch (table.node(id).kind) {
            case SyntaxKind::Concat: {
                const NodeSet& l = sets[children.left];
                const NodeSet& r = sets[children.right];
                if (l.empty() || r.empty()) {
                    set = l.empty() ? r : l;
                } else {
                    // Both parts occur in every match, so either set would do. The one whose
                    // shortest literal is longer wins, and the left one on a tie.
                    set = shortest(r) > shortest(l) ? r : l;
                }
                break;
            }
            case SyntaxKind::Alternate: {
                const NodeSet& l = sets[children.left];
                const NodeSet& r = sets[children.right];
                // Both branches need a set, or a match through the other branch could contain none
                // of the literals. A union above the limit, such as 40 + 30, is dropped as well.
                if (!l.empty() && !r.empty() && l.size() + r.size() <= kMaxNodeLiterals) {
                    set = l;
                    set.insert(set.end(), r.begin(), r.end());
                }
                break;
            }
            case SyntaxKind::Plus:
            case SyntaxKind::Capture: set = sets[children.left]; break;
            default: break;
        }
        // One required literal replaces a set whose shortest member is no longer than it: "ab"
        // displaces {"abc", "xy"}.
        if (!required.empty() && (set.empty() || shortest(set) <= required.size())) set = {required};
    }
    return {sets[root].begin(), sets[root].end()};
}

}  // namespace prask
