/*
 * Summarises a syntax tree bottom-up to learn whether its matches contain, or consist of, a run of
 * one character class. Both walks store a summary per distinct node and fetch the children's with
 * at(), so they depend on children being visited before their parents. The loose walk tracks
 * whether a run touches the edges of its subtree, which decides whether neighbouring runs may be
 * joined; the exact walk tracks minimum and maximum counts instead. A default-constructed summary
 * is invalid, and returning {} is how the helpers give up.
 */
#include "pattern/prefilter/class_run_summary.h"

#include <algorithm>
#include <unordered_map>

#include "pattern/syntax/syntax_walk.h"

namespace prask {
namespace {

// The sum is taken in 64 bits so it can't wrap, and a result at or above kUnboundedCount sticks
// there: unbounded plus 1 stays unbounded.
uint32_t addSaturating(uint32_t a, uint32_t b) {
    uint64_t sum = uint64_t{a} + b;
    return sum >= kUnboundedCount ? kUnboundedCount : static_cast<uint32_t>(sum);
}

// Identical spans are accepted without reading them. Otherwise only the low 21 bits of each bound
// count, which is enough for every Unicode code point; higher bits are ignored.
bool sameRanges(std::span<const CodePointRange> a, std::span<const CodePointRange> b) {
    if (a.data() == b.data() && a.size() == b.size()) return true;
    return std::ranges::equal(a, b, [](const CodePointRange& x, const CodePointRange& y) {
        return (x.lo & 0x1FFFFF) == (y.lo & 0x1FFFFF) && (x.hi & 0x1FFFFF) == (y.hi & 0x1FFFFF);
    });
}

// The ranges are carried as a span, not copied, so a summary must not be used after the range
// storage of its node is gone.
RunClass classOf(const SyntaxNode* node) {
    if (node->kind == SyntaxKind::ByteClass) return {node->bytes, {}, false, true};
    return {asciiMembers(node->ranges), node->ranges, true, false};
}

// Valid but without a class: the subtree promises no run of its own, yet doesn't spoil a run found
// beside it.
RunSummary starSummary() {
    RunSummary summary;
    summary.open_left = true;
    summary.open_right = true;
    summary.valid = true;
    return summary;
}

RunSummary emptySummary() {
    RunSummary summary = starSummary();
    summary.empty_only = true;
    return summary;
}

// Joins two neighbours. With [a]+[b]*[a], the middle part may consume text, so it clears
// open_right of the first run; the last [a] then finds no open edge and the result is invalid.
// Joining them would promise a run of 2, which "aba" doesn't hold.
RunSummary concatRun(const RunSummary& l, const RunSummary& r) {
    if (!l.valid || !r.valid) return {};
    if (!l.has_class && !r.has_class) return l.empty_only && r.empty_only ? emptySummary() : starSummary();
    if (!r.has_class) {
        RunSummary summary = l;
        summary.open_right = l.open_right && r.empty_only;  // a nullable part that may consume closes the run
        return summary;
    }
    if (!l.has_class) {
        RunSummary summary = r;
        summary.open_left = r.open_left && l.empty_only;
        return summary;
    }
    // Both parts hold a run here, and their lengths may be added only when the runs meet at the
    // seam and share one class.
    if (!(l.open_right && r.open_left)) return {};
    std::optional<RunClass> merged = mergeRunClasses(l.run_class, r.run_class);
    if (!merged) return {};
    return {*merged, true, addSaturating(l.min_len, r.min_len), l.open_left, r.open_right, false, true};
}

// A match takes just one branch, so only what both promise survives: the shorter length, and an
// edge that is open in both. If one branch has no class, nothing is promised, but the summary
// stays valid.
RunSummary alternateRun(const RunSummary& l, const RunSummary& r) {
    if (!l.valid || !r.valid) return {};
    if (!l.has_class || !r.has_class) return starSummary();
    std::optional<RunClass> merged = mergeRunClasses(l.run_class, r.run_class);
    if (!merged) return {};
    return {*merged, true, std::min(l.min_len, r.min_len), l.open_left && r.open_left, l.open_right && r.open_right,
            false, true};
}

bool sameExactClass(const RunClass& a, const RunClass& b) {
    if (a.byte_exact && b.byte_exact) return a.bytes == b.bytes;
    if (a.byte_exact || b.byte_exact) return false;
    return a.has_ranges && b.has_ranges && sameRanges(a.ranges, b.ranges);
}

// Adds the counts of two runs of the same class: [a]+[a] becomes 2 to unbounded. The laziness
// comes from whichever side is repeated; two repeated sides must agree, since one summary holds a
// single lazy flag.
ExactRunSummary concatExact(const ExactRunSummary& l, const ExactRunSummary& r) {
    if (!l.valid || !r.valid) return {};
    ExactRunSummary summary;
    if (!l.repeated) {
        summary.lazy = r.lazy;
        summary.repeated = r.repeated;
    } else if (!r.repeated) {
        summary.lazy = l.lazy;
        summary.repeated = true;
    } else {
        if (l.lazy != r.lazy) return {};
        summary.lazy = l.lazy;
        summary.repeated = true;
    }
    if (!sameExactClass(l.run_class, r.run_class)) return {};
    summary.run_class = l.run_class;
    summary.min_count = addSaturating(l.min_count, r.min_count);
    summary.max_count = addSaturating(l.max_count, r.max_count);
    summary.valid = true;
    return summary;
}

// The child must be exactly one character long. Repeating a two-character child would match
// lengths 2, 4, 6 and so on, which a minimum and a maximum can't express.
ExactRunSummary repeatExact(const SyntaxNode* node, const ExactRunSummary& child) {
    if (!child.valid || child.min_count != 1 || child.max_count != 1) return {};
    ExactRunSummary summary;
    summary.run_class = child.run_class;
    summary.min_count = node->kind == SyntaxKind::Plus ? 1 : 0;
    summary.max_count = node->kind == SyntaxKind::Optional ? 1 : kUnboundedCount;
    summary.lazy = node->lazy;
    summary.repeated = true;
    summary.valid = true;
    return summary;
}

}  // namespace

ByteSet asciiMembers(std::span<const CodePointRange> ranges) {
    ByteSet bytes;
    for (const CodePointRange& range : ranges) {
        // Stopping at the first range above ASCII relies on the ranges being sorted by lo. A range
        // that straddles the limit is cut: 0x41 to 0x1FF adds 0x41 to 0x7F.
        if (range.lo >= 128) break;
        bytes.insertRange(static_cast<uint8_t>(range.lo), static_cast<uint8_t>(std::min<uint32_t>(range.hi, 127)));
    }
    return bytes;
}

std::optional<RunClass> mergeRunClasses(const RunClass& a, const RunClass& b) {
    if (a.byte_exact && b.byte_exact) {
        if (a.bytes != b.bytes) return std::nullopt;
        return a;
    }
    if (a.byte_exact || b.byte_exact || !a.has_ranges || !b.has_ranges) return std::nullopt;
    if (a.bytes != b.bytes || !sameRanges(a.ranges, b.ranges)) return std::nullopt;
    return a;
}

RunSummary summarizeRun(const SyntaxNode* root) {
    std::unordered_map<const SyntaxNode*, RunSummary> done;
    forEachDistinctNode(root, [&](const SyntaxNode* node) {
        RunSummary summary;
        switch (node->kind) {
            case SyntaxKind::Empty: summary = emptySummary(); break;
            case SyntaxKind::ByteClass:
            case SyntaxKind::CodePointClass:
                summary = {classOf(node), true, 1, true, true, false, true};
                break;
            case SyntaxKind::Concat: summary = concatRun(done.at(node->left), done.at(node->right)); break;
            case SyntaxKind::Alternate: summary = alternateRun(done.at(node->left), done.at(node->right)); break;
            case SyntaxKind::Star:
            // Zero occurrences are possible, so the child's run can't be promised, and the child's
            // summary is dropped even when it is invalid.
            case SyntaxKind::Optional: summary = starSummary(); break;
            case SyntaxKind::Plus:
            // Plus guarantees one pass through its child, so the child's minimum length still
            // holds; it isn't raised for further passes.
            case SyntaxKind::Capture: summary = done.at(node->left); break;
            default: break;  // anchors and word looks
        }
        done.emplace(node, summary);
    });
    return done.at(root);
}

ExactRunSummary summarizeExactRun(const SyntaxNode* root) {
    std::unordered_map<const SyntaxNode*, ExactRunSummary> done;
    forEachDistinctNode(root, [&](const SyntaxNode* node) {
        ExactRunSummary summary;
        switch (node->kind) {
            case SyntaxKind::ByteClass:
            case SyntaxKind::CodePointClass:
                summary = {classOf(node), 1, 1, false, false, true};
                break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus:
            case SyntaxKind::Optional: summary = repeatExact(node, done.at(node->left)); break;
            case SyntaxKind::Capture: summary = done.at(node->left); break;
            case SyntaxKind::Concat: summary = concatExact(done.at(node->left), done.at(node->right)); break;
            // Alternations, empty nodes and anchors stay invalid. Because concatExact and
            // repeatExact reject invalid children and captures pass them on, one such node makes
            // the whole tree invalid.
            default: break;
        }
        done.emplace(node, summary);
    });
    return done.at(root);
}

bool hasCodePointClass(const SyntaxNode* root) {
    bool found = false;
    forEachDistinctNode(root, [&](const SyntaxNode* node) { found |= node->kind == SyntaxKind::CodePointClass; });
    return found;
}

}  // namespace prask
