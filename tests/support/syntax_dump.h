// A stable text form of parsed patterns for tests and the probe: one node a line, indented two blanks per level
// (at most 100 levels; deeper lines say "(depth N)"), kind and payload; classes as ranges. A node shared by several parents is labelled "@N" where it first appears
// and printed as "@N" alone at its later references.
#pragma once

#include <string>

#include "pattern/syntax/syntax_tree.h"

namespace prask {

std::string dumpSyntaxTree(const SyntaxNode* root);

}  // namespace prask
