// Building the LiteralSet searcher over a list of literals: a single needle
// with its byte-pair plan, Teddy for 2 to 64 literals of at least 2 bytes, a
// plain list when Teddy declines, and an Aho-Corasick automaton above 64.
#pragma once

#include "common/error.h"
#include "pattern/compiled_forms.h"

namespace prask {

inline constexpr size_t kMaxSetLiterals = 8192;
inline constexpr uint64_t kMaxSetLiteralBytes = 1048576;

// Single needles, Teddy and plain lists refer to `literals` (which must outlive
// the set); the automaton copies the bytes into its edges. Errors:
// TooManyLiterals (above 8,192), LiteralBytesExceeded (above 1 MiB in all),
// OutOfMemory. ZODE_NO_PLAN leaves a single needle without a byte pair.
Result<LiteralSet> buildLiteralSet(LiteralList literals, bool confirm);

// The plan of a needle as the builders store it: none for a needle shorter
// than 2 bytes or when ZODE_NO_PLAN is on.
struct StoredPlan {
    BytePair pair;
    bool has_pair = false;
};
StoredPlan planNeedle(std::string_view needle);

}  // namespace prask
