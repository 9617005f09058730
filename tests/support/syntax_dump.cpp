/*
 * Prints a syntax tree as indented text in two passes. The first counts how often each node is
 * referenced, the second walks in preorder and uses these counts to label shared nodes, so a
 * shared subtree is printed once. Both passes use explicit stacks instead of recursion, so the
 * depth of a long pattern does not use up the call stack.
 */
#include "support/syntax_dump.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace prask {
namespace {

// The width is a minimum: hex(0xA, 2) gives "0A", and hex(0x1F600, 4) keeps all five digits.
std::string hex(uint32_t value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

std::string describe(const SyntaxNode& node) {
    switch (node.kind) {
        case SyntaxKind::Empty: return "empty";
        case SyntaxKind::ByteClass: {
            std::string text = "byte_class";
            // A run of one byte prints alone and a longer one as a range, so the digits 0 to 9
            // give " 30-39".
            forEachByteRun(node.bytes, [&](uint8_t lo, uint8_t hi) {
                text += " " + hex(lo, 2);
                if (hi != lo) text += "-" + hex(hi, 2);
                return true;
            });
            return text;
        }
        case SyntaxKind::CodePointClass: {
            std::string text = "code_point_class";
            for (const CodePointRange& range : node.ranges) {
                text += " U+" + hex(range.lo, 4);
                if (range.hi != range.lo) text += "-U+" + hex(range.hi, 4);
            }
            return text;
        }
        case SyntaxKind::LineStart: return "line_start";
        case SyntaxKind::LineEnd: return "line_end";
        case SyntaxKind::TextStart: return "text_start";
        case SyntaxKind::TextEnd: return "text_end";
        case SyntaxKind::WordLook: return "word_look " + std::to_string(node.word_mask);
        case SyntaxKind::Concat: return "concat";
        case SyntaxKind::Alternate: return "alternate";
        case SyntaxKind::Star: return node.lazy ? "star lazy" : "star";
        case SyntaxKind::Plus: return node.lazy ? "plus lazy" : "plus";
        case SyntaxKind::Optional: return node.lazy ? "optional lazy" : "optional";
        case SyntaxKind::Capture: return "capture " + std::to_string(node.group);
    }
    return "?";
}

}  // namespace

constexpr size_t kMaxIndent = 100;

// The root must not be null, since both passes read through it without a check.
std::string dumpSyntaxTree(const SyntaxNode* root) {
    // Reference counts over the distinct nodes, to know which ones are shared.
    std::unordered_map<const SyntaxNode*, uint32_t> references;
    std::vector<const SyntaxNode*> pending{root};
    while (!pending.empty()) {
        const SyntaxNode* node = pending.back();
        pending.pop_back();
        // Children are pushed on the first visit only. Later visits just raise the count, which
        // keeps the pass linear even when shared nodes nest.
        if (references[node]++ > 0) continue;
        if (node->right) pending.push_back(node->right);
        if (node->left) pending.push_back(node->left);
    }
    std::unordered_map<const SyntaxNode*, uint32_t> labels;
    std::string out;
    std::vector<std::pair<const SyntaxNode*, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Concatenations of long patterns nest as deep as the pattern is long: past kMaxIndent levels the
        // depth is written out, so the text stays linear in the tree's size.
        out.append(2 * std::min(depth, kMaxIndent), ' ');
        if (depth > kMaxIndent) out += "(depth " + std::to_string(depth) + ") ";
        // Must come before the node is described: a labelled node has already been printed with
        // its children, so a reference is enough and the subtree is skipped.
        if (auto it = labels.find(node); it != labels.end()) {
            out += "@" + std::to_string(it->second) + "\n";
            continue;
        }
        out += describe(*node);
        // Labels are numbered in printing order from 1. An alternate whose two sides are the same
        // empty node prints "alternate", then "  empty @1", then "  @1".
        if (references[node] > 1) {
            uint32_t label = static_cast<uint32_t>(labels.size()) + 1;
            labels[node] = label;
            out += " @" + std::to_string(label);
        }
        out += "\n";
        // Right goes on the stack first, so that the left subtree is printed in full before it.
        if (node->right) stack.push_back({node->right, depth + 1});
        if (node->left) stack.push_back({node->left, depth + 1});
    }
    return out;
}

}  // namespace prask
