/*
 * Compiles a syntax tree into NFA states, working from the end of the pattern to its beginning so
 * that a state's continuation is known when the state is made. compileNfa runs a fresh builder,
 * whose compile first asks countStates for the size and refuses a pattern over budget before
 * emitting it. It then walks the tree with an explicit stack, passing each subtree the state to
 * continue at and getting back its entry state. Counting and emitting share the cached tries and
 * the memo of byte class alternations, and must agree on which nodes become states.
 */
#include "pattern/nfa/nfa_builder.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "pattern/utf8/utf8_trie.h"

namespace prask {
namespace {

// Hashes a range list by content, so equal lists from different nodes find the same trie. 21 bits
// hold a code point up to 0x10FFFF, so each range packs into one word without overlap: 0x61 to
// 0x7A gives 0x7A00000061. RangeListEqual settles collisions.
struct RangeListHash {
    size_t operator()(std::span<const CodePointRange> ranges) const {
        uint64_t h = ranges.size();
        for (const CodePointRange& range : ranges) {
            h ^= (range.lo & 0x1FFFFF) | uint64_t{range.hi & 0x1FFFFF} << 32;
            h *= 0x9e3779b97f4a7c15;
            h ^= h >> 29;
        }
        return h;
    }
};

struct RangeListEqual {
    bool operator()(std::span<const CodePointRange> a, std::span<const CodePointRange> b) const {
        return std::ranges::equal(a, b);
    }
};

class NfaBuilder {
public:
    explicit NfaBuilder(const NfaBudget& budget) : budget_(budget) { program_.states.push_back(nfaMatch()); }

    Result<NfaProgram> compile(const SyntaxNode* root);

private:
    // Appends one state; false once the budget is spent (countStates has normally said so before).
    bool add(const NfaState& state, uint32_t& index) {
        // The check comes before the append, so the program never exceeds either limit, and a
        // refusal leaves index as it was. The cached tries count against the same byte limit as
        // the states.
        if (program_.states.size() >= budget_.max_states ||
            (program_.states.size() + 1) * sizeof(NfaState) + trie_bytes_ > budget_.max_bytes) {
            return false;
        }
        index = static_cast<uint32_t>(program_.states.size());
        program_.states.push_back(state);
        return true;
    }

    std::optional<ByteSet> extractByteClass(const SyntaxNode* node);
    const Utf8Trie& trieOf(std::span<const CodePointRange> ranges);
    uint64_t countStates(const SyntaxNode* root);
    bool emitClass(std::span<const CodePointRange> ranges, uint32_t next, uint32_t& entry);

    const NfaBudget budget_;
    NfaProgram program_;
    // The keys are spans borrowed from the syntax tree, which must therefore outlive the builder.
    std::unordered_map<std::span<const CodePointRange>, Utf8Trie, RangeListHash, RangeListEqual> tries_;
    size_t trie_bytes_ = 0;
    std::vector<uint32_t> id_scratch_;
    // Alternations of byte classes, by node: a long chain of alternatives is asked about at every level.
    std::unordered_map<const SyntaxNode*, std::optional<ByteSet>> byte_class_memo_;
};

// The byte set of a subtree made only of byte classes, alternations and captures.
std::optional<ByteSet> NfaBuilder::extractByteClass(const SyntaxNode* root) {
    std::vector<std::pair<const SyntaxNode*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        // Taken by value, because the push_back calls below may move the stack's storage.
        auto [node, expanded] = stack.back();
        // A subtree referenced more than once can be on the stack twice; the second visit finds
        // the answer. A stored nullopt counts as an answer too.
        if (byte_class_memo_.contains(node)) {
            stack.pop_back();
            continue;
        }
        std::optional<ByteSet> set;
        switch (node->kind) {
            case SyntaxKind::ByteClass: set = node->bytes; break;
            case SyntaxKind::Capture:
                if (!expanded) {
                    stack.back().second = true;
                    stack.push_back({node->left, false});
                    continue;
                }
                set = byte_class_memo_.at(node->left);
                break;
            case SyntaxKind::Alternate:
                if (!expanded) {
                    stack.back().second = true;
                    stack.push_back({node->right, false});
                    stack.push_back({node->left, false});
                    continue;
                }
                // One side without a byte set spoils the whole alternation: 'a|[0-9]' gives one
                // set of 11 bytes, while 'a|bc' gives none, because a concatenation falls to the
                // default case.
                if (auto left = byte_class_memo_.at(node->left), right = byte_class_memo_.at(node->right);
                    left && right) {
                    set = unionOf(*left, *right);
                }
                break;
            default: break;
        }
        byte_class_memo_[node] = set;
        stack.pop_back();
    }
    return byte_class_memo_.at(root);
}

// The reference stays valid while other tries are added, since unordered_map does not move its
// elements on a rehash. trie_bytes_ grows only when a list is first seen, so repeated classes are
// charged once.
const Utf8Trie& NfaBuilder::trieOf(std::span<const CodePointRange> ranges) {
    auto it = tries_.find(ranges);
    if (it == tries_.end()) {
        Utf8Trie trie = buildUtf8Trie(ranges);
        trie_bytes_ += trie.nodes.size() * sizeof(Utf8TrieNode) + ranges.size_bytes();
        it = tries_.emplace(ranges, std::move(trie)).first;
    }
    return it->second;
}

// The number of states the tree compiles to, saturating just above the budget: shared subtrees count once per
// reference, as they are compiled, but each distinct node is looked at once. So a pattern that cannot fit ends
// here, before any of its states exist.
uint64_t NfaBuilder::countStates(const SyntaxNode* root) {
    // One above the budget is enough to mean too many. Clamping each stored count to it keeps the
    // sums below small, so nested repetition cannot overflow them.
    const uint64_t cap = budget_.max_states + 1;
    std::unordered_map<const SyntaxNode*, uint64_t> counts;
    std::vector<std::pair<const SyntaxNode*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        if (counts.contains(node)) {
            stack.pop_back();
            continue;
        }
        // Children are counted before their parent, so the at() calls below find them. A node
        // without a left child is a leaf and is counted at once.
        if (!expanded && node->left) {
            stack.back().second = true;
            if (node->right) stack.push_back({node->right, false});
            stack.push_back({node->left, false});
            continue;
        }
        stack.pop_back();
        uint64_t count = 1;
        switch (node->kind) {
            case SyntaxKind::Empty: count = 0; break;
            case SyntaxKind::CodePointClass: count = trieOf(node->ranges).nodes.size(); break;
            case SyntaxKind::Concat: count = counts.at(node->left) + counts.at(node->right); break;
            case SyntaxKind::Alternate:
                // The same test as in compile: an alternation that collapses to one byte set costs
                // one state, else both sides plus a Split. For 'a|bc' that is 1 + 2 + 1 = 4, and
                // Match makes 5.
                if (!extractByteClass(node)) count = counts.at(node->left) + counts.at(node->right) + 1;
                break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus:
            case SyntaxKind::Optional: count = counts.at(node->left) + 1; break;
            case SyntaxKind::Capture: count = counts.at(node->left); break;
            default: break;
        }
        counts[node] = std::min(count, cap);
    }
    return counts.at(root);
}

bool NfaBuilder::emitClass(std::span<const CodePointRange> ranges, uint32_t next, uint32_t& entry) {
    const Utf8Trie& trie = trieOf(ranges);
    id_scratch_.resize(trie.nodes.size());
    // The trie's end marker becomes the state after the class, so one cached trie can be emitted
    // many times with different continuations.
    auto stateOf = [&](uint32_t node) { return node == kNoTrieNode ? next : id_scratch_[node]; };
    // Each node reads its children's ids from id_scratch_, so the trie must list children before
    // their parents.
    for (size_t i = 0; i < trie.nodes.size(); ++i) {
        const Utf8TrieNode& node = trie.nodes[i];
        NfaState state;
        if (node.is_split) {
            state = nfaSplit(stateOf(node.first), stateOf(node.second));
        } else {
            ByteSet bytes;
            // A node with lo above hi inserts no range, which leaves a state that no byte can
            // pass.
            if (node.lo <= node.hi) bytes.insertRange(node.lo, node.hi);
            state = nfaByteClass(bytes, stateOf(node.child));
        }
        if (!add(state, id_scratch_[i])) return false;
    }
    entry = stateOf(trie.root);
    id_scratch_.clear();
    return true;
}

// The tree is walked with an explicit stack: concatenation chains are as deep as the pattern is long. Each frame
// runs in stages, and `result` carries the entry state of the subtree that just finished.
Result<NfaProgram> NfaBuilder::compile(const SyntaxNode* root) {
    // next is where the subtree continues once matched, stage counts the children already started,
    // and saved keeps a state index across a child's visit.
    struct Frame {
        const SyntaxNode* node;
        uint32_t next;
        uint8_t stage = 0;
        uint32_t saved = 0;
    };
    auto overBudget = [] { return fail(Error::Unsupported); };
    // The extra one is Match, already in place. The count has to run before the byte check because
    // it also builds the tries that trie_bytes_ measures.
    const uint64_t states = 1 + countStates(root);
    if (states > budget_.max_states || states * sizeof(NfaState) + trie_bytes_ > budget_.max_bytes) {
        return overBudget();
    }
    program_.states.reserve(states);
    std::vector<Frame> stack{{root, kNfaMatchState}};
    uint32_t result = kNfaMatchState;
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        // This reference dies at the next push_back, so each case updates the frame before pushing
        // a child and then continues at once.
        Frame& frame = stack[top];
        const SyntaxNode& node = *frame.node;
        const uint32_t next = frame.next;
        switch (node.kind) {
            // Matches without a state: whoever leads here goes straight to the continuation.
            case SyntaxKind::Empty: result = next; break;
            case SyntaxKind::ByteClass:
                if (!add(nfaByteClass(node.bytes, next), result)) return overBudget();
                break;
            case SyntaxKind::CodePointClass:
                if (!emitClass(node.ranges, next, result)) return overBudget();
                break;
            case SyntaxKind::LineStart:
                if (!add(nfaAssert(NfaKind::AssertStart, next), result)) return overBudget();
                break;
            case SyntaxKind::LineEnd:
                if (!add(nfaAssert(NfaKind::AssertEnd, next), result)) return overBudget();
                break;
            case SyntaxKind::TextStart:
                if (!add(nfaAssert(NfaKind::AssertTextStart, next), result)) return overBudget();
                break;
            case SyntaxKind::TextEnd:
                if (!add(nfaAssert(NfaKind::AssertTextEnd, next), result)) return overBudget();
                break;
            case SyntaxKind::WordLook:
                if (!add(nfaWordLook(node.word_mask, next), result)) return overBudget();
                break;
            case SyntaxKind::Concat:
                // The right side first: the left side's states lead into it.
                if (frame.stage == 0) {
                    frame.stage = 1;
                    stack.push_back({node.right, next});
                    continue;
                }
                if (frame.stage == 1) {
                    frame.stage = 2;
                    // result is now the right side's entry, which is where the left side must
                    // continue. For 'ab', b becomes state 1 leading to Match, a becomes state 2
                    // leading to 1, and the start is 2.
                    stack.push_back({node.left, result});
                    continue;
                }
                break;
            case SyntaxKind::Alternate:
                if (frame.stage == 0) {
                    // Merging drops the order of the alternatives, which is harmless here: each
                    // one consumes a single byte and continues at the same state.
                    if (std::optional<ByteSet> set = extractByteClass(&node)) {
                        if (!add(nfaByteClass(*set, next), result)) return overBudget();
                        break;
                    }
                    frame.stage = 1;
                    stack.push_back({node.left, next});
                    continue;
                }
                if (frame.stage == 1) {
                    frame.stage = 2;
                    // Compiling the right side overwrites result, so the left entry is kept here.
                    frame.saved = result;
                    stack.push_back({node.right, next});
                    continue;
                }
                // The left entry goes first because a Split prefers its first target. The state is
                // built from the old result before add overwrites it.
                if (!add(nfaSplit(frame.saved, result), result)) return overBudget();
                break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus:
                // A split placeholder first; the child loops back to it.
                if (frame.stage == 0) {
                    uint32_t split = 0;
                    if (!add(nfaSplit(0, 0), split)) return overBudget();
                    frame.stage = 1;
                    frame.saved = split;
                    // The child continues at the split, so after each round the choice between
                    // repeating and leaving is made again.
                    stack.push_back({node.left, split});
                    continue;
                }
                // result is the child's entry. Greedy puts another round first, lazy puts leaving
                // first.
                program_.states[frame.saved] = node.lazy ? nfaSplit(next, result) : nfaSplit(result, next);
                // Star enters at the split and may skip the child; Plus keeps the child's entry
                // and so needs one round. In 'a+' the split is state 1, a is state 2 and the start
                // is 2; in 'a*' the start is 1.
                if (node.kind == SyntaxKind::Star) result = frame.saved;
                break;
            case SyntaxKind::Optional:
                if (frame.stage == 0) {
                    frame.stage = 1;
                    stack.push_back({node.left, next});
                    continue;
                }
                if (!add(node.lazy ? nfaSplit(next, result) : nfaSplit(result, next), result)) return overBudget();
                break;
            // Adds no state of its own; the child's entry passes through as the result.
            case SyntaxKind::Capture:
                if (frame.stage == 0) {
                    frame.stage = 1;
                    stack.push_back({node.left, next});
                    continue;
                }
                break;
        }
        // The frame is finished, and result now holds its entry state for the parent's next stage.
        stack.pop_back();
    }
    program_.start = result;
    return std::move(program_);
}

}  // namespace

Result<NfaProgram> compileNfa(const SyntaxNode* root, const NfaBudget& budget) {
    return NfaBuilder(budget).compile(root);
}

}  // namespace prask
