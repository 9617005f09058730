#include "corpus/ignore_matcher.h"

#include <algorithm>
#include <new>

#include "corpus/glob_match.h"

namespace prask {
namespace {

void takeSlots(const std::unordered_map<std::string_view, LiteralSlots>& map, std::string_view key, bool is_dir,
               std::optional<uint32_t>& best) {
    auto found = map.find(key);
    if (found == map.end()) return;
    const LiteralSlots& slots = found->second;
    if (slots.any_present && (!best || slots.any_index > *best)) best = slots.any_index;
    if (is_dir && slots.dir_present && (!best || slots.dir_index > *best)) best = slots.dir_index;
}

}  // namespace

bool mayMatch(const GlobLiterals& literals, std::string_view text) {
    return text.starts_with(literals.prefix) && text.ends_with(literals.suffix) &&
           (literals.infix.empty() || text.find(literals.infix) != std::string_view::npos);
}

void addLiteralIgnoreKey(std::unordered_map<std::string_view, LiteralSlots>& map, std::string_view key,
                         uint32_t index, bool dir_only) {
    LiteralSlots& slots = map[key];
    if (dir_only) {
        slots.dir_index = index;
        slots.dir_present = true;
    } else {
        slots.any_index = index;
        slots.any_present = true;
    }
}

// The glob reads a pattern as a line of positions: a literal byte consumes
// exactly that byte, and only stars, '?' and classes consume anything else.
// The one byte that may be skipped is a '/' right after a run of two or more
// stars ("**/x" matches "x"); it belongs to no literal run. So the literal runs
// appear in the text in pattern order, the first at its start and the last at
// its end. An escaped byte is taken for a one-byte wildcard (its backslash
// is not in the text), which only claims less.
GlobLiterals globLiterals(std::string_view pattern) {
    GlobLiterals literals;
    bool sawWildcard = false;
    size_t runStart = 0;
    auto endRun = [&](size_t end) {
        std::string_view run = pattern.substr(runStart, end - runStart);
        if (!sawWildcard) literals.prefix = run;
        else if (run.size() > literals.infix.size()) literals.infix = run;
        sawWildcard = true;
    };
    for (size_t i = 0; i < pattern.size();) {
        size_t next;
        if (pattern[i] == '*') {
            next = pattern.find_first_not_of('*', i);
            if (next == std::string_view::npos) next = pattern.size();
            if (next - i >= 2 && next < pattern.size() && pattern[next] == '/') ++next;
        } else if (pattern[i] == '?') {
            next = i + 1;
        } else if (pattern[i] == '\\') {
            next = std::min(i + 2, pattern.size());
        } else if (pattern[i] == '[') {
            // A class that does not close leaves the glob matching nothing:
            // whatever is claimed then holds.
            size_t end = globClassEnd(pattern, i);
            next = end == std::string_view::npos ? i + 1 : end + 1;
        } else {
            ++i;
            continue;
        }
        endRun(i);
        i = runStart = next;
    }
    literals.suffix = pattern.substr(runStart);
    if (!sawWildcard) literals.prefix = pattern;
    return literals;
}

Result<IgnoreMatcher> compileIgnoreMatcher(std::span<const IgnoreRule> rules, bool leave_out_git) {
    try {
        IgnoreMatcher matcher;
        matcher.rules = rules;
        for (uint32_t i = 0; i < rules.size(); ++i) {
            const IgnoreRule& rule = rules[i];
            if (leave_out_git && rule.git_sourced) continue;
            std::string_view pattern = rule.pattern;
            if (!hasGlobByte(pattern)) {
                addLiteralIgnoreKey(rule.match_path ? matcher.paths : matcher.names, pattern, i, rule.dir_only);
                continue;
            }
            if (!rule.match_path && pattern.size() > 2 && pattern.starts_with("*.")) {
                std::string_view extension = pattern.substr(2);
                if (!hasGlobByte(extension) && extension.find('.') == std::string_view::npos) {
                    addLiteralIgnoreKey(matcher.extensions, extension, i, rule.dir_only);
                    continue;
                }
            }
            matcher.globs.push_back(i);
            matcher.glob_literals.push_back(globLiterals(pattern));
        }
        return matcher;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::optional<uint32_t> lookupIgnoreMatcher(const IgnoreMatcher& matcher, std::string_view path, bool is_dir) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    std::optional<uint32_t> best;
    takeSlots(matcher.names, name, is_dir, best);
    if (!matcher.paths.empty()) takeSlots(matcher.paths, path, is_dir, best);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) {
        takeSlots(matcher.extensions, name.substr(dot + 1), is_dir, best);
    }
    std::string storage;
    for (size_t g = matcher.globs.size(); g-- > 0;) {
        uint32_t index = matcher.globs[g];
        if (best && index <= *best) break;
        const IgnoreRule& rule = matcher.rules[index];
        if (rule.dir_only && !is_dir) continue;
        std::string_view text = rule.match_path ? path : name;
        if (rule.match_path && !rule.above.empty()) {
            std::optional<std::string_view> from = pathFromAbove(rule.above, path, storage);
            if (!from) continue;
            text = *from;
        }
        if (mayMatch(matcher.glob_literals[g], text) && globMatch(rule.pattern, text)) return index;
    }
    return best;
}

}  // namespace prask
