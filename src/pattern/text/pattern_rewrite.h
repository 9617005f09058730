// Tools that work on pattern source before any parsing:
// - escapeRegexLiteral: a pattern that matches a text literally;
// - collectLiteralByte: the step of the required-literal scan of a PCRE2
//   pattern, which keeps the longest run of bytes every match contains;
// - scanPatternGroups and rewritePatternText: a PCRE2 pattern turned into a
//   relaxed one the own engine accepts, every change keeping or widening what
//   matches (group references inlined, anchors, word boundaries and lookaround
//   dropped, named and atomic groups made plain, possessive quantifiers made
//   greedy), so that it can serve as a prefilter. Whatever the rewriter does not
//   know ends the rewrite with Bail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

// A backslash before each of . ^ $ * + ? ( ) [ \ ] { | }. OutOfMemory.
Result<std::string> escapeRegexLiteral(std::string_view text);

// The longest run so far of literal bytes, and the run being collected.
struct LiteralRunCollector {
    std::string current;
    std::string best;

    // The current run becomes the best when strictly longer; it is emptied.
    void endRun();
};

// Takes byte c, which stood just before position p of text, with the
// quantifier at p: none appends c; one that allows absence ends the run
// without c; one that requires c appends it and ends the run. A byte of 0x80
// or above ends the run. Returns the position after the quantifier. Throws
// std::bad_alloc.
size_t collectLiteralByte(LiteralRunCollector& collector, uint8_t c, std::string_view text, size_t p);

// One capturing group of the pattern, numbered from 1 in order of opening.
struct GroupSpan {
    uint64_t open = 0;        // its '('
    uint64_t body_start = 0;  // after '(' or after its name's closing character
    uint64_t body_end = 0;    // its ')'
};

struct GroupName {
    std::string_view name;
    uint32_t number = 0;
};

struct GroupTable {
    std::vector<GroupSpan> groups;
    std::vector<GroupName> names;
};

// The capturing groups and names of a pattern; nothing when the scan gives up:
// more than 32 capturing groups, nesting deeper than 32, an unknown "(?" form,
// a verb "(*", a name or comment without its end, an unbalanced ')', or groups
// left open.
std::optional<GroupTable> scanPatternGroups(std::string_view pattern);

inline constexpr size_t kRewriteLimit = 8192;

struct PatternRewrite {
    std::string_view pattern;  // the whole pattern; group bodies are read from here
    GroupTable table;
    std::string output;  // never longer than kRewriteLimit
    std::array<uint32_t, 4> open_refs{};  // inlinings in progress, oldest first
    size_t open_count = 0;
};

// Appends the rewrite of `text`, which lies at `base` in the whole pattern.
// Errors: Bail, OutOfMemory.
Error rewritePatternText(PatternRewrite& rewrite, std::string_view text, uint64_t base);

// Appends "(?:" + the rewrite of group n's body + ")". Bail when n names no
// group, refers to itself through open inlinings, or would be the fifth
// inlining open at once.
Error inlineGroup(PatternRewrite& rewrite, uint32_t n);

// The first group of that exact name; Bail when there is none.
Error inlineNamedGroup(PatternRewrite& rewrite, std::string_view name);

// Whether a PCRE2 pattern compiled with Unicode properties (UCP) uses classes
// that PCRE2 and the own engine fill differently (\w, \d, \s and their
// negations, \p / \P, POSIX classes): a prefilter built by the own engine from
// such a pattern could reject lines that PCRE2 matches.
bool usesUnicodeDependentClasses(std::string_view pattern);

}  // namespace prask
