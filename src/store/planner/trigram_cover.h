// The trigram cover: literal clauses every match of a pattern satisfies (for
// each clause, the match holds at least one of its pieces), derived from the
// syntax tree alone. The warm planner looks the pieces up in the postings.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask::store {

struct CoverSettings {
    uint64_t classLimit = 0;   // a class is expanded when it has 1 to classLimit members
    uint64_t setLimit = 0;     // strings in one literal set, pieces in one clause from an alternation
    uint64_t clauseLimit = 0;  // clauses collected at most
    uint64_t minLiteral = 0;   // bytes every piece has at least
    uint64_t enabled = 0;
};

inline constexpr CoverSettings kCoverOn{64, 256, 16, 3, 1};

// Each piece is one literal.
using CoverClause = std::vector<std::string_view>;

// The clauses and the strings their pieces view.
struct CoverPlan {
    std::deque<std::string> strings;
    std::vector<CoverClause> clauses;
};

// Pieces are cut to this many bytes: a prefix of a required literal is still
// required, and a longer piece narrows the candidates no further.
inline constexpr size_t kCoverPieceCap = 256;

// The clauses of the tree, in the order they were found, none twice. The walk
// visits each node of the (shared) graph once for its literal sets and works
// under a budget of nodes, depth and string bytes: past it the plan has no
// clauses, which asks nothing of a file. OutOfMemory is the only error.
Result<CoverPlan> planTrigramCover(const SyntaxNode* root, const CoverSettings& settings);

}  // namespace prask::store
