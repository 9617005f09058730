/*
 * Compiles a syntax tree into a position program, or gives the reason it declines. The top-level
 * alternation is split into branches first; one Compiler then walks them in turn, appending ops to
 * a single program whose class table and position numbers all branches share. Classes and repeats
 * end in emitClassOp, which merges neighbouring ops through classOp, while anchors and word looks
 * end in assertion. The counters for nodes, minimum length and merging belong to one branch and
 * must be reset before the next. The finished program can then be sized with positionFootprint.
 */
#include "pattern/position/position_program.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace prask {
namespace {

using Decline = std::optional<PositionDecline>;
constexpr uint8_t kNoClass = 0xFF;

// Decides the set bit by bit from bit 7 down; nullopt when the node slots run out.
std::optional<uint8_t> buildBitFormula(ClassTest& test, const ByteSet& set, int bit, unsigned prefix) {
    // Every bit is fixed in the prefix by now, so the leaf is a constant.
    if (bit < 0) return set.contains(static_cast<uint8_t>(prefix)) ? kOperandTrue : kOperandFalse;
    auto lo = buildBitFormula(test, set, bit - 1, prefix);
    if (!lo) return std::nullopt;
    auto hi = buildBitFormula(test, set, bit - 1, prefix + (1u << bit));
    if (!hi) return std::nullopt;
    auto b = static_cast<uint8_t>(bit);
    auto node = [&](uint8_t left, uint8_t right, bool is_and) -> std::optional<uint8_t> {
        if (test.node_count == kFormulaNodeSlots) return std::nullopt;
        test.nodes[test.node_count] = {left, right, static_cast<uint8_t>(is_and)};
        return static_cast<uint8_t>(kOperandNode + test.node_count++);
    };
    // Equal operands mean this bit decides nothing. The odd bytes, 128 runs, need no node at all:
    // bit 0 gives operand 0 in every half, and each higher bit then finds equal halves. Halves
    // that needed nodes of their own never compare equal, since nodes are not shared.
    if (*lo == *hi) return lo;
    if (*hi == kOperandTrue && *lo == kOperandFalse) return b;
    if (*hi == kOperandFalse && *lo == kOperandTrue) return static_cast<uint8_t>(b + 8);
    // With one half constant a single node is enough: if the high half is true, the result is the
    // bit or the low half; the next three lines are the same idea for the other constants.
    if (*hi == kOperandTrue) return node(b, *lo, false);
    if (*lo == kOperandTrue) return node(static_cast<uint8_t>(b + 8), *hi, false);
    if (*hi == kOperandFalse) return node(static_cast<uint8_t>(b + 8), *lo, true);
    if (*lo == kOperandFalse) return node(b, *hi, true);
    // The general case is (bit and high) or (not bit and low). Its three slots are reserved
    // together, so neither p nor q can be empty when dereferenced below.
    if (test.node_count + 3 > kFormulaNodeSlots) return std::nullopt;
    auto p = node(b, *hi, true);
    auto q = node(static_cast<uint8_t>(b + 8), *lo, true);
    return node(*p, *q, false);
}

// The state of one compilation. Methods returning a Decline give nothing on success; after a
// decline the program may be half built and must be dropped.
class Compiler {
public:
    Compiler(bool newline_ok, bool unicode) {
        program.newline_ok = newline_ok;
        program.unicode = unicode;
    }

    PositionProgram program;
    // The fewest characters the current branch must consume.
    uint32_t min_total = 0;
    // Nodes of the current branch that stand for classes, assertions or repeats; concats, captures
    // and empty nodes are not counted.
    uint32_t node_count = 0;
    // True while the last op may still grow. It is cleared at each branch start, or in ab\|b the
    // second branch would grow the b op of the first instead of getting its own.
    bool last_is_class = false;

    // The index of the class for a byte set, added if new; nothing when the table is full or the
    // formula too large, in which case the program's class table is unchanged.
    std::optional<uint8_t> internClass(const ByteSet& set) {
        for (uint8_t i = 0; i < program.class_count; ++i) {
            if (program.classes[i] == set) return i;
        }
        if (program.class_count == kMaxPositionClasses) return std::nullopt;
        ClassTest test;
        std::vector<std::pair<uint8_t, uint8_t>> runs;
        forEachByteRun(set, [&](uint8_t lo, uint8_t hi) {
            runs.emplace_back(lo, hi);
            return true;
        });
        if (runs.empty()) {
            test.kind = ClassTestKind::Empty;
        } else if (runs.size() == 1) {
            auto [lo, hi] = runs[0];
            test.kind = lo == 0 && hi == 0xFF ? ClassTestKind::Every : lo == hi ? ClassTestKind::Byte : ClassTestKind::Range;
        } else if (runs.size() <= 4) {
            // Kinds for two to four runs follow Range in order: 3 runs give 3 + 3 - 1 = 5,
            // ThreeRanges.
            test.kind = static_cast<ClassTestKind>(static_cast<uint8_t>(ClassTestKind::Range) + runs.size() - 1);
        } else {
            test.kind = ClassTestKind::Formula;
            auto root = buildBitFormula(test, set, 7, 0);
            // The build has 40 slots to work in, but a formula of more than 16 nodes is still
            // refused.
            if (!root || test.node_count > kMaxFormulaNodes) return std::nullopt;
            test.root = *root;
        }
        if (test.kind != ClassTestKind::Formula) {
            for (size_t i = 0; i < runs.size(); ++i) test.ranges[i] = {runs[i].first, runs[i].second};
        }
        program.classes[program.class_count] = set;
        program.class_tests[program.class_count] = test;
        return program.class_count++;
    }

    // An op that takes no position still fits when all 64 are used; it then records 64 as its
    // position.
    bool roomForOp(bool takes_position) const {
        return program.op_count < kMaxPositionOps &&
               (takes_position ? program.position_count < kMaxPositions : program.position_count <= kMaxPositions);
    }

    // Call roomForOp first, as nothing is checked here. The op records its position before the
    // count advances, and an assertion that takes a position uses one although its count is 0.
    void append(PositionOpKind op, uint8_t cls, uint8_t count, bool takes_position) {
        program.ops[program.op_count++] = {op, cls, count, program.position_count};
        if (takes_position) ++program.position_count;
    }

    // Grows the last op when it is `op` over `cls` and not full (a star never grows); else appends one.
    Decline classOp(PositionOpKind op, uint8_t cls) {
        if (last_is_class && program.op_count > 0) {
            PositionOp& last = program.ops[program.op_count - 1];
            // A star directly after the same star matches nothing more, so it is dropped and costs
            // no position.
            if (last.op == op && last.cls == cls && op == PositionOpKind::Star) return std::nullopt;
            // A full op is followed by a new one: 40 optional characters of one class become an
            // OptionalRun of 32 and one of 8, which starts 32 positions later.
            if (last.op == op && last.cls == cls && last.count < kMaxRunCount) {
                if (program.position_count == kMaxPositions) return PositionDecline::TooBig;
                ++last.count;
                ++program.position_count;
                return std::nullopt;
            }
        }
        if (!roomForOp(true)) return PositionDecline::TooBig;
        append(op, cls, 1, true);
        last_is_class = true;
        return std::nullopt;
    }

    // The minimum is 0 or 1. A plus becomes a Run of one and a Star, taking two positions; a star
    // is the Star alone, an optional an OptionalRun, and a plain class a Run.
    Decline emitClassOp(const ByteSet& set, uint32_t min, bool unbounded) {
        if (!program.newline_ok && set.contains('\n')) return PositionDecline::NewlineClass;
        auto cls = internClass(set);
        if (!cls) return PositionDecline::TooBig;
        min_total += min;
        if (min == 1) {
            if (auto d = classOp(PositionOpKind::Run, *cls)) return d;
        }
        if (unbounded) return classOp(PositionOpKind::Star, *cls);
        if (min == 0) return classOp(PositionOpKind::OptionalRun, *cls);
        return std::nullopt;
    }

    // An assertion op; `position` when it takes one.
    Decline assertion(PositionOpKind op, std::optional<ByteSet> set, bool takes_position) {
        last_is_class = false;
        // Text anchors pass no set and keep 0, which then says nothing about what they test.
        uint8_t cls = 0;
        if (set) {
            auto interned = internClass(*set);
            if (!interned) return PositionDecline::TooBig;
            cls = *interned;
        }
        if (!roomForOp(takes_position)) return PositionDecline::TooBig;
        append(op, cls, 0, takes_position);
        return std::nullopt;
    }

    // The chain (C (C (C)?)?)? of a counted repetition of one class.
    Decline optionalChain(const SyntaxNode* node, std::optional<ByteSet> expected) {
        // Each link is a concat of the class and the next optional: walk them in a loop.
        for (;;) {
            if (node->kind == SyntaxKind::Capture) node = node->left;
            auto matches = [&](const SyntaxNode* n) {
                return n->kind == SyntaxKind::ByteClass && (!expected || n->bytes == *expected);
            };
            if (matches(node)) return emitClassOp(node->bytes, 0, false);
            if (node->kind != SyntaxKind::Concat) return PositionDecline::UnsupportedRepeat;
            const SyntaxNode* left = node->left->kind == SyntaxKind::Capture ? node->left->left : node->left;
            if (!matches(left) || node->right->kind != SyntaxKind::Optional) return PositionDecline::UnsupportedRepeat;
            // Each link emits its own optional op and classOp merges them, so (a(a)?)? ends as one
            // OptionalRun of count 2.
            if (auto d = emitClassOp(left->bytes, 0, false)) return d;
            // Later links must hold the same class. Flattening (a(b)?)? to a?b? would also accept
            // a lone b, which the nested form does not.
            expected = left->bytes;
            node = node->right->left;
        }
    }

    Decline repeat(const SyntaxNode* child, uint32_t min, bool unbounded) {
        while (child->kind == SyntaxKind::Capture) child = child->left;
        switch (child->kind) {
            case SyntaxKind::ByteClass: return emitClassOp(child->bytes, min, unbounded);
            case SyntaxKind::CodePointClass: return PositionDecline::UnicodeClass;
            case SyntaxKind::Concat:
                // An optional concat may be a counted repetition of one class; a starred or
                // plussed concat has no op to stand for it.
                if (min == 0 && !unbounded) return optionalChain(child, std::nullopt);
                return PositionDecline::UnsupportedRepeat;
            default: return PositionDecline::UnsupportedRepeat;
        }
    }

    Decline node(const SyntaxNode* n, uint32_t depth) {
        // Bounds the recursion. Concats and captures each use a level, so a long chain of concats
        // can reach the limit without any nested groups.
        if (depth > 64) return PositionDecline::TooBig;
        switch (n->kind) {
            case SyntaxKind::Empty: return std::nullopt;
            case SyntaxKind::Concat:
                if (auto d = node(n->left, depth + 1)) return d;
                return node(n->right, depth + 1);
            case SyntaxKind::Alternate: return PositionDecline::NestedAlternation;
            case SyntaxKind::Capture: return node(n->left, depth + 1);
            default: break;
        }
        // Counts nodes before merging: 25 equal letters in a row decline here, although they would
        // share one Run.
        if (node_count == kMaxPositionOps) return PositionDecline::TooBig;
        ++node_count;
        switch (n->kind) {
            case SyntaxKind::ByteClass: return emitClassOp(n->bytes, 1, false);
            case SyntaxKind::CodePointClass: return PositionDecline::UnicodeClass;
            case SyntaxKind::LineStart: return assertion(PositionOpKind::Start, kNewlineByte, true);
            case SyntaxKind::LineEnd: return assertion(PositionOpKind::End, kNewlineByte, false);
            case SyntaxKind::TextStart: return assertion(PositionOpKind::TextStart, std::nullopt, false);
            case SyntaxKind::TextEnd: return assertion(PositionOpKind::TextEnd, std::nullopt, false);
            case SyntaxKind::WordLook: {
                // The word ops test ASCII word bytes only, so they cannot answer for Unicode
                // words.
                if (program.unicode) return PositionDecline::UnicodeWord;
                PositionOpKind op;
                switch (n->word_mask & 15) {
                    case kWordBoundary: op = PositionOpKind::WordBoundary; break;
                    case kNotWordBoundary: op = PositionOpKind::NotWordBoundary; break;
                    case kWordStart: op = PositionOpKind::WordStart; break;
                    case kWordEnd: op = PositionOpKind::WordEnd; break;
                    case kWordStartHalf: op = PositionOpKind::WordStartHalf; break;
                    case kWordEndHalf: op = PositionOpKind::WordEndHalf; break;
                    default: return PositionDecline::TooBig;
                }
                return assertion(op, kAsciiWordBytes, true);
            }
            case SyntaxKind::Star: return repeat(n->left, 0, true);
            case SyntaxKind::Plus: return repeat(n->left, 1, true);
            case SyntaxKind::Optional: return repeat(n->left, 0, false);
            default: return PositionDecline::TooBig;
        }
    }
};

// The branches of the top-level alternation, in order; counting stops past the most a program holds.
std::pair<std::vector<const SyntaxNode*>, uint32_t> collectBranches(const SyntaxNode* root) {
    std::vector<const SyntaxNode*> branches;
    uint32_t count = 0;
    std::vector<const SyntaxNode*> stack{root};
    while (!stack.empty() && count <= kMaxPositionBranches) {
        const SyntaxNode* n = stack.back();
        stack.pop_back();
        while (n->kind == SyntaxKind::Capture) n = n->left;
        if (n->kind == SyntaxKind::Alternate) {
            // The right side is pushed first so that the left is popped first: a\|(b\|c) yields a,
            // b, c.
            stack.push_back(n->right);
            stack.push_back(n->left);
            continue;
        }
        // A fifth branch is not stored but still raises the count to 5, which tells the caller
        // there are too many.
        if (branches.size() < kMaxPositionBranches) branches.push_back(n);
        ++count;
    }
    return {branches, count};
}

}  // namespace

uint32_t repeatNestingDepth(const SyntaxNode* root) {
    // Each node is walked once per depth it is reached at: the tree shares subtrees, so paths can be many.
    std::set<std::pair<const SyntaxNode*, uint32_t>> seen;
    std::vector<std::pair<const SyntaxNode*, uint32_t>> stack{{root, 0}};
    uint32_t deepest = 0;
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (!seen.insert({n, depth}).second) continue;
        deepest = std::max(deepest, depth);
        // Two levels already settle the caller's question, so the walk ends early.
        if (deepest >= 2) return deepest;
        switch (n->kind) {
            case SyntaxKind::Optional:
            // Optionals and captures add no depth: (a*)? counts 1, (a*)* counts 2.
            case SyntaxKind::Capture: stack.push_back({n->left, depth}); break;
            case SyntaxKind::Star:
            case SyntaxKind::Plus: stack.push_back({n->left, depth + 1}); break;
            case SyntaxKind::Concat:
            case SyntaxKind::Alternate:
                stack.push_back({n->left, depth});
                stack.push_back({n->right, depth});
                break;
            default: break;
        }
    }
    return deepest;
}

uint64_t positionFootprint(const PositionProgram& program) {
    // Range tests cost per range (kinds Byte to FourRanges); a formula per node.
    static constexpr uint64_t kClassBytes[] = {0, 0, 64, 272, 552, 832, 1112};
    // The base cost. One Range class and a Run of 3 over it come to 832 + 272 + 120 = 1224.
    uint64_t footprint = 832;
    for (uint8_t i = 0; i < program.class_count; ++i) {
        const ClassTest& test = program.class_tests[i];
        // Formula is kind 7 and the table ends at index 6, so it must be told apart before the
        // lookup.
        footprint += test.kind == ClassTestKind::Formula ? 8 * uint64_t{test.node_count}
                                                         : kClassBytes[static_cast<uint8_t>(test.kind)];
    }
    for (uint8_t i = 0; i < program.op_count; ++i) {
        const PositionOp& op = program.ops[i];
        switch (op.op) {
            case PositionOpKind::Run:
            case PositionOpKind::OptionalRun: footprint += 40 * uint64_t{op.count}; break;
            case PositionOpKind::Star: footprint += 56; break;
            default: footprint += 16; break;
        }
    }
    return footprint;
}

std::expected<PositionProgram, PositionDecline> compilePositionProgram(const SyntaxNode* root, bool newline_ok,
                                                                       bool unicode) {
    // Runs before any op is emitted, so a star within a star reports NestedRepeat and not the
    // UnsupportedRepeat that repeat would give.
    if (repeatNestingDepth(root) > 1) return std::unexpected(PositionDecline::NestedRepeat);
    Compiler compiler(newline_ok, unicode);
    auto [branches, count] = collectBranches(root);
    if (count < 1 || count > kMaxPositionBranches) return std::unexpected(PositionDecline::TooBig);
    PositionProgram& program = compiler.program;
    for (const SyntaxNode* branch : branches) {
        compiler.node_count = 0;
        uint8_t first = program.op_count;
        if (auto d = compiler.node(branch, 0)) return std::unexpected(*d);
        // Having ops is not enough: a* or a lone anchor emits one but leaves the minimum at 0, and
        // such a branch is declined.
        if (program.op_count == first || compiler.min_total == 0) return std::unexpected(PositionDecline::EmptyBranch);
        program.branches[program.branch_count++] = {first, static_cast<uint8_t>(program.op_count - first)};
        compiler.min_total = 0;
        compiler.last_is_class = false;
    }
    return program;
}

}  // namespace prask
