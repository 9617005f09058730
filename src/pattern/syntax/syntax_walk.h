// The iterative post-order walk over the distinct nodes of a syntax tree.
#pragma once

#include <unordered_set>
#include <utility>
#include <vector>

#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Calls visit(node) once for every distinct node reachable from root, children before their parents.
template <typename Node, typename Visit>
void forEachDistinctNode(Node* root, Visit visit) {
    std::unordered_set<const SyntaxNode*> seen;
    std::vector<std::pair<Node*, bool>> stack;  // node, children already pushed
    stack.push_back({root, false});
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        if (expanded) {
            stack.pop_back();
            visit(node);
            continue;
        }
        if (!seen.insert(node).second) {
            stack.pop_back();
            continue;
        }
        stack.back().second = true;
        if (node->right) stack.push_back({node->right, false});
        if (node->left) stack.push_back({node->left, false});
    }
}

}  // namespace prask
