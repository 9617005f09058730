// A list of ignore rules compiled so that the winning rule of a path costs one
// or two hash probes in the common case: rules whose pattern is a literal base
// name ("Makefile"), a literal anchored path ("/vmlinux", "/doc/html") or "*."
// + a literal extension ("*.o") are found by hashing, which covers most ignore
// files; the remaining globs are tried newest first, and only while one could
// still beat a literal hit. Each of those carries the literal bytes any text it
// matches must hold, so that most of them are ruled out by a comparison or two
// before the glob itself runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "corpus/ignore_rule.h"

namespace prask {

// The last rule with one key that is not directory-only, and the last one that is.
struct LiteralSlots {
    uint32_t any_index = 0;
    bool any_present = false;
    uint32_t dir_index = 0;
    bool dir_present = false;
};

// Views into the rule list it was compiled from: the list must not be
// appended to (which may move the rules) while the matcher is in use. Holders
// of a list that can grow compare `rules.size()` with the list's length first.
// What every text a glob matches holds: it starts with `prefix` (the bytes
// before the first wildcard), ends with `suffix` (the bytes after the last
// one) and contains `infix` (the longest literal run between wildcards). Views
// into the pattern.
struct GlobLiterals {
    std::string_view prefix;
    std::string_view suffix;
    std::string_view infix;
};

struct IgnoreMatcher {
    std::span<const IgnoreRule> rules;
    std::unordered_map<std::string_view, LiteralSlots> names;       // keys: whole literal patterns of names
    std::unordered_map<std::string_view, LiteralSlots> paths;       // keys: whole literal patterns of paths
    std::unordered_map<std::string_view, LiteralSlots> extensions;  // keys: the bytes after "*."
    std::vector<uint32_t> globs;                                    // every other rule, ascending
    std::vector<GlobLiterals> glob_literals;                        // of globs[i]
};

// Whether the pattern holds a byte the glob treats specially (or the
// backslash): one without is a literal.
constexpr bool hasGlobByte(std::string_view text) {
    return text.find_first_of("*?[\\") != std::string_view::npos;
}

// False only for a text the glob with these literals cannot match.
bool mayMatch(const GlobLiterals& literals, std::string_view text);

// The literal bytes of `pattern` as GlobLiterals; a prefilter that never
// rules out a text the glob matches.
GlobLiterals globLiterals(std::string_view pattern);

// Compiles `rules`, leaving out the git-sourced ones when `leave_out_git`.
// Error: OutOfMemory.
Result<IgnoreMatcher> compileIgnoreMatcher(std::span<const IgnoreRule> rules, bool leave_out_git);

// Records rule `index` under `key`; a later rule with the same key and kind wins.
void addLiteralIgnoreKey(std::unordered_map<std::string_view, LiteralSlots>& map, std::string_view key,
                         uint32_t index, bool dir_only);

// The index of the highest-numbered rule that applies to the path, as when
// every rule is tried in order and the last match wins, with one difference:
// a name that begins with '.' and has no other '.' (".c") is not found through
// an extension rule ("*.c"). No base directory, no minimum depth and no case
// folding apply here; the caller passes the path relative to the rules'
// directory (a rule with `above` puts that before it). Throws std::bad_alloc
// only for a rule with `above`.
std::optional<uint32_t> lookupIgnoreMatcher(const IgnoreMatcher& matcher, std::string_view path, bool is_dir);

}  // namespace prask
