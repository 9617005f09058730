// libFuzzer target for the regex parser and the walks over its tree (interning, NFA construction). The first
// byte chooses the options, the rest is the pattern. Besides crashes, hangs and sanitizer reports it checks what
// every consumer of the tree relies on: class range lists are sorted, disjoint, within U+10FFFF and reach 128;
// every node kind has the children it needs; the NFA's successors are states of the program.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pattern/intern/intern_pattern.h"
#include "pattern/nfa/nfa_builder.h"
#include "pattern/syntax/pattern_parser.h"
#include "pattern/syntax/syntax_walk.h"

namespace {

using namespace prask;

void require(bool condition) {
    if (!condition) std::abort();
}

void checkNode(const SyntaxNode& node) {
    switch (node.kind) {
        case SyntaxKind::CodePointClass: {
            require(!node.ranges.empty() && node.ranges.back().hi >= 128 && node.ranges.back().hi <= kMaxCodePoint);
            for (size_t i = 0; i < node.ranges.size(); ++i) {
                require(node.ranges[i].lo <= node.ranges[i].hi);
                if (i > 0) require(node.ranges[i].lo > node.ranges[i - 1].hi + 1);
            }
            break;
        }
        case SyntaxKind::Concat:
        case SyntaxKind::Alternate: require(node.left && node.right); break;
        case SyntaxKind::Star:
        case SyntaxKind::Plus:
        case SyntaxKind::Optional:
        case SyntaxKind::Capture: require(node.left && !node.right); break;
        case SyntaxKind::WordLook: require(node.word_mask < 16); break;
        default: require(!node.left && !node.right);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t flags = data[0];
    ParseOptions options{.case_insensitive = (flags & 1) != 0,
                         .multi_line = (flags & 2) != 0,
                         .multi_line_soft = false,
                         .dot_all = (flags & 4) != 0,
                         .unicode = (flags & 8) != 0,
                         .whole_word = (flags & 16) != 0,
                         .strip_cr = (flags & 32) != 0,
                         .extended = (flags & 64) != 0};
    std::string_view pattern(reinterpret_cast<const char*>(data + 1), size - 1);
    Result<SyntaxTree> tree = parsePattern(pattern, options);
    if (!tree) {
        require(tree.error() == Error::BadPattern);
        return 0;
    }
    forEachDistinctNode(tree->root, [](const SyntaxNode* node) { checkNode(*node); });

    InternResult interned = internPattern(tree->root);
    require(interned.table.root < interned.table.size() && interned.facts.size() == interned.table.size());
    const NodeFacts& facts = interned.facts[interned.table.root];
    require(facts.min_len <= facts.max_len);
    if (facts.exact) require(facts.exact->size() == facts.min_len && facts.min_len == facts.max_len);

    // A small budget keeps each run quick; over it the build declines.
    Result<NfaProgram> program = compileNfa(tree->root, NfaBudget{.max_states = 100'000});
    if (!program) {
        require(program.error() == Error::Unsupported);
        return 0;
    }
    const size_t count = program->states.size();
    require(program->start < count && program->states[0].kind == NfaKind::Match);
    for (const NfaState& state : program->states) require(state.next < count && state.second < count);
    return 0;
}
