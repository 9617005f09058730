// One line of an ignore file as a rule, and whether one rule applies to one
// path. The line language follows gitignore closely; its exact edges:
//   - "#..." is a comment; "\#" and "\!" at the start escape those bytes;
//     there is no other escape.
//   - "!" negates: a match keeps the path.
//   - Nothing is trimmed: trailing spaces and tabs are part of the pattern
//     (the reader has removed trailing CR bytes).
//   - A trailing '/' makes the rule directory-only; exactly one is removed.
//   - A '/' anywhere else (a leading one included) anchors the pattern to the
//     rule's directory; otherwise it is matched against the last component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prask {

struct IgnoreRule {
    std::string pattern;      // the glob without the line's markers, normalised by normalizeGlobStars
    std::string base;         // the directory the rule belongs to; empty for the root level
    bool negated = false;     // a match keeps the path
    bool match_path = false;  // matched against the path below `base`, else against the last component
    bool dir_only = false;    // counts only for directories
    bool git_sourced = false; // from .gitignore or info/exclude: not applied above a repository base
};

// The markers of one line; `pattern` is a view into the line, not normalised.
struct IgnoreLine {
    std::string_view pattern;
    bool negated = false;
    bool match_path = false;
    bool dir_only = false;
};

// Parses one line (without its line feed). `rebase` is the path from the rule
// file's directory down to the working directory, for files of directories
// above it: an anchored pattern must then start with `rebase` + "/", which is
// removed (a pattern starting with "**/" is kept as it is); any other
// anchored pattern gives no rule. Empty `rebase`: no rewriting.
std::optional<IgnoreLine> parseIgnoreLine(std::string_view line, std::string_view rebase = {});

// Every run of two or more stars that is not a whole path component becomes
// one star ("a**b" -> "a*b", "**.c" -> "*.c"; "**/x", "a/**", "***/x" stay).
std::string normalizeGlobStars(std::string_view pattern);

// Parses `text` line by line (split at line feeds, trailing CR bytes removed)
// and appends its rules, in file order, to `rules`, with the given base and
// `git_sourced`. Lines that form no rule are passed over.
void appendIgnoreRules(std::vector<IgnoreRule>& rules, std::string_view text, std::string_view base,
                       std::string_view rebase, bool git_sourced);

// True when the rule applies to the path (the caller reads `negated` to choose
// between ignore and keep). Paths and bases lose a leading "./". A rule with
// a base applies only below it; a rule without one applies only to paths with
// at least `min_slashes` '/' bytes (the walk root's depth, so root-level rules
// never decide about the root or what lies above it). `fold` compares ASCII
// letters without regard to case.
bool matchIgnoreRule(bool fold, uint64_t min_slashes, const IgnoreRule& rule, std::string_view path, bool is_dir);

}  // namespace prask
