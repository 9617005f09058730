// Building the LiteralSet searcher over a list of literals: a single needle
// with its byte-pair plan, Teddy for 2 to 64 literals of at least 2 bytes, a
// plain list when Teddy declines, and an Aho-Corasick automaton above 64.
#pragma once

#include "common/error.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

inline constexpr size_t kMaxSetLiterals = 8192;
inline constexpr uint64_t kMaxSetLiteralBytes = 1048576;

// Single needles, Teddy and plain lists refer to `literals` (which must outlive
// the set); the automaton copies the bytes into its edges. Errors:
// TooManyLiterals (above 8,192), LiteralBytesExceeded (above 1 MiB in all),
// OutOfMemory. A single needle gets a byte pair only when `plan_pairs` is set.
Result<LiteralSet> buildLiteralSet(LiteralList literals, bool confirm, bool plan_pairs);

// The plan of a needle as the builders store it: none for a needle shorter
// than 2 bytes or when `plan_pairs` is clear.
struct StoredPlan {
    BytePair pair;
    bool has_pair = false;
};
StoredPlan planNeedle(std::string_view needle, bool plan_pairs);

// Whether builds give needles byte-pair plans: ZODE_NO_PLAN switches them
// off. Read once per build and kept in what the build makes, so that searches
// never read the environment.
bool readPlanPairsSetting();

}  // namespace prask
