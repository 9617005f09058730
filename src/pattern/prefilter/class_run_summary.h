// Class-run analyses of a syntax tree: whether every match contains (loose
// summary) or is (exact summary) a run of characters of one class, and whether
// the tree holds a code point class at all. Pure functions of the tree; what
// they cannot summarise is marked invalid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/code_point_range.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

inline constexpr uint32_t kUnboundedCount = 0xFFFFFFFF;

// A class as the summaries carry it: for a byte class the whole set; for a code
// point class its ASCII members in `bytes` and the code points in `ranges`.
struct RunClass {
    ByteSet bytes;
    std::span<const CodePointRange> ranges;
    bool has_ranges = false;
    bool byte_exact = false;
};

// Every match contains a run of at least min_len consecutive characters of the
// class (when has_class).
struct RunSummary {
    RunClass run_class;
    bool has_class = false;
    uint32_t min_len = 0;  // saturating
    bool open_left = false;   // the run reaches the subtree's left edge
    bool open_right = false;  // ... its right edge
    bool empty_only = false;  // the subtree matches only the empty string
    bool valid = false;
};

// Every match is exactly a run of min_count to max_count characters of the class.
struct ExactRunSummary {
    RunClass run_class;
    uint32_t min_count = 0;
    uint32_t max_count = 0;  // kUnboundedCount: unbounded
    bool lazy = false;
    bool repeated = false;  // a repetition operator occurs inside
    bool valid = false;
};

RunSummary summarizeRun(const SyntaxNode* root);

// The common class of two summaries, or nothing when they differ. Code point
// classes are the same only when their range lists are: a class known only by
// its ASCII members would drop the others from the scan.
std::optional<RunClass> mergeRunClasses(const RunClass& a, const RunClass& b);

ExactRunSummary summarizeExactRun(const SyntaxNode* root);

bool hasCodePointClass(const SyntaxNode* root);

// The ASCII members of a range list.
ByteSet asciiMembers(std::span<const CodePointRange> ranges);

}  // namespace prask
