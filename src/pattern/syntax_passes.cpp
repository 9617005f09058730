/*
 * Applies case folding or the removal of U+000D to the classes of a syntax tree, node by node and
 * in place. A class that needs code points is copied to a list by rangesOf, changed there, and
 * written back to the same node by finishClass. Nothing is kept between nodes, so equal classes
 * are folded again each time.
 */
#include "pattern/syntax_passes.h"

#include "pattern/class_ranges.h"
#include "pattern/syntax_walk.h"

namespace prask {
namespace {

RangeBuilder rangesOf(const SyntaxNode& node) {
    RangeBuilder ranges;
    if (node.kind == SyntaxKind::ByteClass) {
        addByteSetRanges(ranges, node.bytes);
    } else {
        for (const CodePointRange& range : node.ranges) {
            if (range.lo <= range.hi) ranges.push_back(range);
        }
    }
    return ranges;
}

}  // namespace

void foldCaseTree(SyntaxArena& arena, SyntaxNode* root, bool unicode) {
    forEachDistinctNode(root, [&](SyntaxNode* node) {
        if (node->kind == SyntaxKind::ByteClass && !unicode) {
            for (uint8_t lower = 'a'; lower <= 'z'; ++lower) {
                // ASCII cases lie 32 apart: 'k' is 107 and 'K' is 75, so a class holding either
                // byte ends up with both.
                uint8_t upper = lower - 32;
                if (node->bytes.contains(lower) || node->bytes.contains(upper)) {
                    node->bytes.insert(lower);
                    node->bytes.insert(upper);
                }
            }
        } else if (node->kind == SyntaxKind::ByteClass || node->kind == SyntaxKind::CodePointClass) {
            RangeBuilder ranges = rangesOf(*node);
            addSimpleCaseFolds(ranges);
            finishClass(arena, std::move(ranges), *node);
        }
    });
}

void stripCrFromClasses(SyntaxArena& arena, SyntaxNode* root) {
    forEachDistinctNode(root, [&](SyntaxNode* node) {
        if (node->kind == SyntaxKind::ByteClass) {
            node->bytes.erase('\r');
        } else if (node->kind == SyntaxKind::CodePointClass) {
            RangeBuilder ranges = rangesOf(*node);
            removeCodePoint(ranges, '\r');
            finishClass(arena, std::move(ranges), *node);
        }
    });
}

}  // namespace prask
