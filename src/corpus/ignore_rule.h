// One line of an ignore file as a rule, and whether one rule applies to one
// path. The line language follows gitignore closely; its exact edges:
//   - "#..." is a comment; "\#" and "\!" at the start escape those bytes;
//     past them a backslash escapes any byte, as the glob reads it.
//   - "!" negates: a match keeps the path.
//   - Spaces at the end are dropped, as git drops them, unless a backslash
//     escapes them ("foo\ " is "foo "); tabs stay (the reader has removed
//     trailing CR bytes).
//   - A trailing '/' makes the rule directory-only; exactly one is removed.
//   - A UTF-8 byte-order mark at the start of a file is skipped.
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
    // For a rule of a file above the working directory whose pattern cannot
    // be rewritten relative to it: the path from that file's directory down
    // to the working directory, put before a path the pattern is matched to.
    std::string above;
};

// The markers of one line; `pattern` is a view into the line, not normalised.
struct IgnoreLine {
    std::string_view pattern;
    bool negated = false;
    bool match_path = false;
    bool dir_only = false;
    bool above = false;  // matched from the rule file's directory: IgnoreRule::above is `rebase`
};

// Parses one line (without its line feed). `rebase` is the path from the rule
// file's directory down to the working directory, for files of directories
// above it. An anchored pattern whose first components, as many as `rebase`
// has, are literal is rewritten relative to the working directory: they must
// spell `rebase` and more must follow, or the line gives no rule. An anchored
// pattern with a wildcard among them ("*/e.c", "**/x") is kept whole and
// matched from its file's directory (`above`). Empty `rebase`: no rewriting.
std::optional<IgnoreLine> parseIgnoreLine(std::string_view line, std::string_view rebase = {});

// Every run of two or more stars that is not a whole path component becomes
// one star ("a**b" -> "a*b", "**.c" -> "*.c"; "**/x", "a/**", "***/x" stay).
std::string normalizeGlobStars(std::string_view pattern);

// Parses `text` line by line (split at line feeds, trailing CR bytes removed)
// and appends its rules, in file order, to `rules`, with the given base and
// `git_sourced`. A byte-order mark at the start is skipped. Lines that form no
// rule are passed over.
void appendIgnoreRules(std::vector<IgnoreRule>& rules, std::string_view text, std::string_view base,
                       std::string_view rebase, bool git_sourced);

// True when the rule applies to the path (the caller reads `negated` to choose
// between ignore and keep). Paths and bases lose a leading "./". A rule with
// a base applies only below it; a rule without one applies only to paths with
// at least `min_slashes` '/' bytes (the walk root's depth, so root-level rules
// never decide about the root or what lies above it). `fold` compares ASCII
// letters without regard to case.
bool matchIgnoreRule(bool fold, uint64_t min_slashes, const IgnoreRule& rule, std::string_view path, bool is_dir);

// What a rule with `above` matches for `rest` (a path relative to the working
// directory, leading "../" parts allowed): the path from the rule file's
// directory, built in `storage`; nullopt when the path lies outside that
// directory. Throws std::bad_alloc.
std::optional<std::string_view> pathFromAbove(std::string_view above, std::string_view rest, std::string& storage);

}  // namespace prask
