/*
 * Recovers plain strings from a syntax tree with two walks that use explicit stacks, so deep trees
 * don't deepen the call stack. The outer walk splits a pattern at alternations and captures, and
 * the inner one turns each remaining branch into the bytes it spells. Neither gives a partial
 * result: the first node that isn't fixed text, or the first limit passed, ends the whole call
 * with nullopt.
 */
#include "pattern/prefilter/literal_extract.h"

#include "pattern/intern/node_facts.h"

namespace prask {
namespace {

constexpr size_t kMaxPendingNodes = 10000;
constexpr size_t kMaxAlternationLiterals = 5000;

bool singleByte(const ByteSet& bytes, uint8_t& byte) {
    if (bytes.count() != 1) return false;
    // With exactly one member there is one run, whose first byte is the answer; returning false
    // ends the iteration.
    forEachByteRun(bytes, [&](uint8_t first, uint8_t) {
        byte = first;
        return false;
    });
    return true;
}

}  // namespace

std::optional<std::string> extractCodePointLiteral(std::span<const CodePointRange> ranges) {
    return codePointLiteral(ranges);
}

std::optional<std::string> extractLiteral(const SyntaxNode* node) {
    // Left to right over the leaves; every leaf adds at least one byte, so the
    // length cap also bounds the walk.
    std::string literal;
    std::vector<const SyntaxNode*> pending{node};
    while (!pending.empty()) {
        const SyntaxNode* n = pending.back();
        pending.pop_back();
        switch (n->kind) {
            case SyntaxKind::Concat:
                // The right child goes on the stack first so that the left one is popped first and
                // the bytes come out in text order.
                pending.push_back(n->right);
                pending.push_back(n->left);
                break;
            case SyntaxKind::Capture: pending.push_back(n->left); break;
            case SyntaxKind::ByteClass: {
                uint8_t byte = 0;
                if (!singleByte(n->bytes, byte)) return std::nullopt;
                literal.push_back(static_cast<char>(byte));
                break;
            }
            case SyntaxKind::CodePointClass: {
                std::optional<std::string> bytes = extractCodePointLiteral(n->ranges);
                if (!bytes) return std::nullopt;
                literal += *bytes;
                break;
            }
            default: return std::nullopt;
        }
        // Where each Concat uses one child twice, the text doubles per level: 21 levels above a
        // single byte would spell 2,097,152 bytes.
        if (literal.size() > kMaxExtractedLiteral) return std::nullopt;
    }
    return literal;
}

std::optional<std::vector<std::string>> exactAlternationLiterals(const SyntaxNode* root) {
    std::vector<std::string> literals;
    size_t total = 0;
    std::vector<const SyntaxNode*> stack{root};
    while (!stack.empty()) {
        const SyntaxNode* top = stack.back();
        if (top->kind == SyntaxKind::Alternate) {
            if (stack.size() >= kMaxPendingNodes) return std::nullopt;
            // The right branch takes the alternation's place and the left goes on top, which keeps
            // literals in pattern order. A chain nested to the right never needs more than two
            // entries; one nested to the left adds an entry per level, which the limit above
            // bounds.
            stack.back() = top->right;
            stack.push_back(top->left);
            continue;
        }
        if (top->kind == SyntaxKind::Capture) {
            stack.back() = top->left;
            continue;
        }
        stack.pop_back();
        if (literals.size() == kMaxAlternationLiterals) return std::nullopt;
        std::optional<std::string> literal = extractLiteral(top);
        // The explicit length 2 is needed because the searched set begins with a NUL, which would
        // otherwise end the string.
        if (!literal || literal->empty() || literal->find_first_of(std::string_view("\0\n", 2)) != std::string::npos) {
            return std::nullopt;
        }
        total += literal->size();
        if (total > kMaxExtractedLiteral) return std::nullopt;
        literals.push_back(std::move(*literal));
    }
    return literals;
}

}  // namespace prask
