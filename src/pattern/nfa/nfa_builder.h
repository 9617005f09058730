// The NFA construction: a syntax tree to the states of an NfaProgram. State 0 is the Match state; the others
// follow in creation order, children before the states that lead into them. A code point class becomes the
// states of its UTF-8 trie, built once per distinct range list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "pattern/forms/nfa.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

// What one program may take. Counted repetition nests: '((a{1000}){1000}){1000}' would ask for 10^9 states.
// Realistic patterns stay far below: the Unicode letter class is about 1,600 states, so even '\p{L}{1000}'
// fits (96 MiB of states at most).
struct NfaBudget {
    size_t max_states = 2'000'000;
    size_t max_bytes = 128u << 20;  // the states and the cached tries
};

// Errors: Unsupported when the program would exceed the budget (the engine build declines such a pattern).
Result<NfaProgram> compileNfa(const SyntaxNode* root, const NfaBudget& budget = {});

}  // namespace prask
