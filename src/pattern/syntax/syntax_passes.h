// Passes over a parsed tree that rewrite its classes in place. Each visits every distinct node once (a subtree
// that counted repetition shares is rewritten once, which is all it needs), iteratively.
#pragma once

#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Adds the other case of every class member: ASCII letters only for a byte class when `unicode` is off; every
// simple case variant otherwise (so 'k' gains U+212A and may become a code point class).
void foldCaseTree(SyntaxArena& arena, SyntaxNode* root, bool unicode);

// Removes U+000D from every class.
void stripCrFromClasses(SyntaxArena& arena, SyntaxNode* root);

}  // namespace prask
