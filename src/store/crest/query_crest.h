// The query crest of a parsed pattern: per alternative, the runs every match
// must hold, for the sieve to test files against.
#pragma once

#include "common/error.h"
#include "pattern/syntax/syntax_tree.h"
#include "store/crest/crest_group.h"

namespace prask::store {

// Walks the syntax graph bottom up without recursion, each shared node once,
// holding a node's set only until its last parent has read it. OutOfMemory
// is the only error.
Result<QueryCrest> queryCrestOf(const SyntaxNode* root);

}  // namespace prask::store
