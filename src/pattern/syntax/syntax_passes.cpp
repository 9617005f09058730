/*
 * Rewrites the character classes of a parsed syntax tree in place, either adding case variants or
 * taking out U+000D. Where code points are involved, rangesOf copies a class into a list, a helper
 * changes the list, and finishClass turns it back into a class, which may be of the other kind.
 * Byte classes that need no code points have their byte set edited directly. The root must not be
 * null, since the walk reads its children at once.
 */
#include "pattern/syntax/syntax_passes.h"

#include <algorithm>
#include <map>

#include "pattern/syntax/class_ranges.h"
#include "pattern/syntax/syntax_walk.h"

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

struct RangesLess {
    bool operator()(const RangeBuilder& a, const RangeBuilder& b) const {
        // Lists compare range by range, by lo and then by hi, so two classes share a map entry
        // only when all their ranges are equal.
        return std::ranges::lexicographical_compare(a, b, [](const CodePointRange& x, const CodePointRange& y) {
            return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
        });
    }
};

}  // namespace

void foldCaseTree(SyntaxArena& arena, SyntaxNode* root, bool unicode) {
    // Classes written alike (every '.' of a pattern) fold alike: each distinct list is folded once, since a wide
    // class takes the whole folding table.
    std::map<RangeBuilder, SyntaxNode, RangesLess> folded;
    forEachDistinctNode(root, [&](SyntaxNode* node) {
        if (node->kind == SyntaxKind::ByteClass && !unicode) {
            for (uint8_t lower = 'a'; lower <= 'z'; ++lower) {
                uint8_t upper = lower - 32;
                if (node->bytes.contains(lower) || node->bytes.contains(upper)) {
                    node->bytes.insert(lower);
                    node->bytes.insert(upper);
                }
            }
        } else if (node->kind == SyntaxKind::ByteClass || node->kind == SyntaxKind::CodePointClass) {
            RangeBuilder ranges = rangesOf(*node);
            // The key is a copy taken before folding, so the changes made to ranges below leave
            // lookup by the written form intact.
            auto [it, inserted] = folded.try_emplace(ranges);
            if (inserted) {
                addSimpleCaseFolds(ranges);
                finishClass(arena, std::move(ranges), it->second);
            }
            node->kind = it->second.kind;
            node->bytes = it->second.bytes;
            node->ranges = it->second.ranges;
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
