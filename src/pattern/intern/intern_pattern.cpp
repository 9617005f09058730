/*
 * Turns a syntax tree, whose subtrees may be shared, into nodes of an InternTable and then
 * simplifies them. Interner works bottom up with an explicit stack and regroups chains of Concat
 * or Alternate into balanced trees. internPattern then rewrites the nodes in id order, with image
 * mapping each old id to its replacement, which relies on children having lower ids than their
 * parents. Replacements go into the same table, so a last sweep from the root counts the nodes
 * still in use.
 */
#include "pattern/intern/intern_pattern.h"

#include <unordered_map>

#include "pattern/syntax/class_ranges.h"

namespace prask {
namespace {

// Copies just the fields that matter for the node's kind, so that leftovers in other fields cannot
// make equal nodes look different. Children are not part of the key; they are passed to the table
// beside it.
InternNode keyOf(const SyntaxNode& node) {
    InternNode key;
    key.kind = node.kind;
    switch (node.kind) {
        case SyntaxKind::ByteClass: key.bytes = node.bytes; break;
        case SyntaxKind::CodePointClass: key.ranges = node.ranges; break;
        case SyntaxKind::WordLook: key.flag = node.word_mask & 15; break;
        case SyntaxKind::Star:
        case SyntaxKind::Plus:
        case SyntaxKind::Optional: key.flag = node.lazy; break;
        case SyntaxKind::Capture: key.group = node.group; break;
        default: break;
    }
    return key;
}

InternNode kindKey(SyntaxKind kind, uint8_t flag = 0) {
    InternNode key;
    key.kind = kind;
    key.flag = flag;
    return key;
}

// Both operators are associative, so a chain may be regrouped freely as long as its leaves keep
// their order.
bool isChain(SyntaxKind kind) { return kind == SyntaxKind::Concat || kind == SyntaxKind::Alternate; }

class Interner {
public:
    explicit Interner(InternTable& table) : table_(table) {}

    // A node is handled twice: the first time it pushes what it depends on, the second time, with
    // those ids in memo_, it is finished. The root must not be null, and chain nodes need both
    // children.
    uint32_t intern(const SyntaxNode* root) {
        countReferences(root);
        struct Frame {
            const SyntaxNode* node;
            bool expanded;
        };
        std::vector<Frame> stack{{root, false}};
        std::vector<const SyntaxNode*> leaves;
        while (!stack.empty()) {
            // A copy, because the pushes below may reallocate the stack; the expanded mark is
            // therefore set on the stack entry itself.
            Frame frame = stack.back();
            // A shared node can be pushed again before its first copy is finished; the later
            // copies are dropped here.
            if (memo_.contains(frame.node)) {
                stack.pop_back();
                continue;
            }
            if (frame.expanded) {
                stack.pop_back();
                memo_[frame.node] = finish(frame.node, leaves);
                continue;
            }
            stack.back().expanded = true;
            // What must be interned first: the chain's leaves, or the child.
            if (isChain(frame.node->kind)) {
                collectChainLeaves(frame.node, leaves);
                // Pushed in reverse so that the leftmost leaf is popped and interned first.
                for (auto it = leaves.rbegin(); it != leaves.rend(); ++it) {
                    if (!memo_.contains(*it)) stack.push_back({*it, false});
                }
            } else if (frame.node->left) {
                stack.push_back({frame.node->left, false});
            }
        }
        return memo_.at(root);
    }

private:
    // Counts the edges that lead to each node, plus one for the root. Must run before any chain is
    // collected, since the counts decide where flattening stops.
    void countReferences(const SyntaxNode* root) {
        std::vector<const SyntaxNode*> pending{root};
        while (!pending.empty()) {
            const SyntaxNode* node = pending.back();
            pending.pop_back();
            // Children are followed on the first visit alone, which keeps the walk linear in the
            // number of distinct nodes however much is shared.
            if (references_[node]++ > 0) continue;
            if (node->right) pending.push_back(node->right);
            if (node->left) pending.push_back(node->left);
        }
    }

    // The leaves of the same-kind chain under head, left to right. A chain node that several parents share is a
    // leaf of its own chain: flattening it into each parent would cost as much as the expanded pattern is long.
    void collectChainLeaves(const SyntaxNode* head, std::vector<const SyntaxNode*>& leaves) {
        leaves.clear();
        std::vector<const SyntaxNode*> pending{head};
        while (!pending.empty()) {
            const SyntaxNode* node = pending.back();
            pending.pop_back();
            // The head is opened even when it is shared. Under Concat(Concat(a, b), c) the leaves
            // are a, b, c if the inner node has one reference, but the inner node and c if it has
            // two.
            if (node->kind == head->kind && (node == head || references_[node] == 1)) {
                pending.push_back(node->right);
                pending.push_back(node->left);
            } else {
                leaves.push_back(node);
            }
        }
    }

    uint32_t finish(const SyntaxNode* node, std::vector<const SyntaxNode*>& leaves) {
        if (isChain(node->kind)) {
            // Collected again because the nodes interned since the first collection may have
            // overwritten the shared leaves buffer.
            collectChainLeaves(node, leaves);
            std::vector<uint32_t> ids;
            ids.reserve(leaves.size());
            for (const SyntaxNode* leaf : leaves) ids.push_back(memo_.at(leaf));
            return internChain(std::move(ids), node->kind);
        }
        InternChildren children;
        if (node->left) children.left = memo_.at(node->left);
        return table_.intern(keyOf(*node), children);
    }

    // Runs of equal consecutive ids: r copies in a concatenation by binary powering, one in an alternation.
    uint32_t internChain(std::vector<uint32_t> ids, SyntaxKind kind) {
        std::vector<uint32_t> items;
        for (size_t i = 0; i < ids.size();) {
            size_t j = i;
            while (j < ids.size() && ids[j] == ids[i]) ++j;
            uint64_t run = j - i;
            if (kind == SyntaxKind::Alternate || run == 1) {
                items.push_back(ids[i]);
            } else {
                // For run = 5 (binary 101), result becomes x, power grows to xx and then xxxx, and
                // the last bit gives pair(x, xxxx): three pairs instead of four.
                uint32_t result = kNoNode;
                uint32_t power = ids[i];
                for (;;) {
                    if (run & 1) result = result == kNoNode ? power : pair(kind, result, power);
                    run >>= 1;
                    // Leaving before the next doubling avoids interning a power that nothing uses.
                    if (run == 0) break;
                    power = pair(kind, power, power);
                }
                items.push_back(result);
            }
            i = j;
        }
        return buildBalancedChain(items, 0, items.size(), kind);
    }

    // Depth log2 of the chain's length.
    uint32_t buildBalancedChain(const std::vector<uint32_t>& ids, size_t first, size_t count, SyntaxKind kind) {
        // count must be at least 1, or the recursion would not end; a chain has at least two
        // leaves and each run yields one item. Five items split into 2 and 3.
        if (count == 1) return ids[first];
        size_t half = count / 2;
        // Separate statements fix the order in which ids are created; as two arguments of one call
        // it would be unspecified.
        uint32_t left = buildBalancedChain(ids, first, half, kind);
        uint32_t right = buildBalancedChain(ids, first + half, count - half, kind);
        return pair(kind, left, right);
    }

    uint32_t pair(SyntaxKind kind, uint32_t left, uint32_t right) { return table_.intern(kindKey(kind), {left, right}); }

    InternTable& table_;
    std::unordered_map<const SyntaxNode*, uint32_t> memo_;
    std::unordered_map<const SyntaxNode*, uint32_t> references_;
};

bool isRepeat(SyntaxKind kind) {
    return kind == SyntaxKind::Star || kind == SyntaxKind::Plus || kind == SyntaxKind::Optional;
}

// A repetition of c, merged with a repetition that c already is when their laziness agrees.
uint32_t internRepeat(InternTable& table, SyntaxKind kind, bool lazy, uint32_t child) {
    const InternNode& c = table.node(child);
    if (c.kind == SyntaxKind::Empty) return child;
    // The new repetition wraps the inner one's child directly. Plus of Plus and Optional of
    // Optional keep their kind and other pairs become Star: (a+)? turns into a*. With differing
    // laziness the two stay nested.
    if (isRepeat(c.kind) && c.flag == lazy) {
        SyntaxKind merged = SyntaxKind::Star;
        if (kind == c.kind && kind != SyntaxKind::Star) merged = kind;
        return table.intern(kindKey(merged, lazy), {table.children(child).left, kNoNode});
    }
    return table.intern(kindKey(kind, lazy), {child, kNoNode});
}

// Words 2 and 3 hold the bytes 0x80 to 0xFF.
bool holdsHighByte(const ByteSet& set) { return (set.words[2] | set.words[3]) != 0; }

uint32_t rewriteAlternate(InternTable& table, uint32_t a, uint32_t b) {
    if (a == b) return a;
    const InternNode& x = table.node(a);
    const InternNode& y = table.node(b);
    if (y.kind == SyntaxKind::Empty) return internRepeat(table, SyntaxKind::Optional, false, a);
    if (x.kind == SyntaxKind::Empty) return internRepeat(table, SyntaxKind::Optional, true, b);
    if (x.kind == SyntaxKind::ByteClass && y.kind == SyntaxKind::ByteClass) {
        InternNode joined = kindKey(SyntaxKind::ByteClass);
        joined.bytes = unionOf(x.bytes, y.bytes);
        return table.intern(joined, {});
    }
    // A byte set can join code points only while it is pure ASCII, where byte and code point
    // values coincide. From 0x80 up, a byte is not the character of the same number in UTF-8.
    bool x_joins = x.kind == SyntaxKind::CodePointClass || (x.kind == SyntaxKind::ByteClass && !holdsHighByte(x.bytes));
    bool y_joins = y.kind == SyntaxKind::CodePointClass || (y.kind == SyntaxKind::ByteClass && !holdsHighByte(y.bytes));
    if (x_joins && y_joins) {
        RangeBuilder ranges;
        for (const InternNode* n : {&x, &y}) {
            if (n->kind == SyntaxKind::ByteClass) {
                addByteSetRanges(ranges, n->bytes);
            } else {
                ranges.insert(ranges.end(), n->ranges.begin(), n->ranges.end());
            }
        }
        normalizeRanges(ranges);
        InternNode joined = kindKey(SyntaxKind::CodePointClass);
        // The local vector ends with this call, so the table takes it over and the key uses what
        // keep returns.
        joined.ranges = table.keep(std::move(ranges));
        return table.intern(joined, {});
    }
    return table.intern(kindKey(SyntaxKind::Alternate), {a, b});
}

// One node rewritten over its children's new ids.
uint32_t rewrite(InternTable& table, uint32_t id, const std::vector<uint32_t>& image) {
    const InternNode node = table.node(id);
    const InternChildren children = table.children(id);
    switch (node.kind) {
        case SyntaxKind::Concat: {
            uint32_t a = image[children.left], b = image[children.right];
            // Empty is neutral in a concatenation; if both sides are empty, the left one stands
            // for the result.
            if (table.node(b).kind == SyntaxKind::Empty) return a;
            if (table.node(a).kind == SyntaxKind::Empty) return b;
            return table.intern(kindKey(SyntaxKind::Concat), {a, b});
        }
        case SyntaxKind::Alternate: return rewriteAlternate(table, image[children.left], image[children.right]);
        case SyntaxKind::Star:
        case SyntaxKind::Plus:
        case SyntaxKind::Optional: return internRepeat(table, node.kind, node.flag, image[children.left]);
        case SyntaxKind::Capture: return image[children.left];  // group boundaries do not survive interning
        default: return id;
    }
}

}  // namespace

InternResult internPattern(const SyntaxNode* root) {
    InternResult result;
    InternTable& table = result.table;
    uint32_t first_root = Interner(table).intern(root);

    // Ids only grow, and children come before parents, so one pass in id order sees every child rewritten.
    const size_t before = table.size();
    result.nodes_before_rewrite = before;
    std::vector<uint32_t> image(before);
    // The bound is the size before rewriting: nodes added by the loop are built from rewritten
    // children and have no entry in image.
    for (uint32_t id = 0; id < before; ++id) {
        image[id] = rewrite(table, id, image);
        if (image[id] != id) ++result.changed;
    }
    table.root = image[first_root];

    // Sized anew, since the rewriting may have enlarged the table.
    std::vector<bool> reachable(table.size());
    reachable[table.root] = true;
    // Going down from the highest id, a node is reached after all its parents, so its mark is
    // final and one pass is enough. The test before the decrement lets the unsigned id reach 0 and
    // then stop.
    for (uint32_t id = static_cast<uint32_t>(table.size()); id-- > 0;) {
        if (!reachable[id]) continue;
        ++result.reachable;
        InternChildren children = table.children(id);
        if (children.left != kNoNode) reachable[children.left] = true;
        if (children.right != kNoNode) reachable[children.right] = true;
    }
    result.facts = computeNodeFacts(table);
    return result;
}

}  // namespace prask
