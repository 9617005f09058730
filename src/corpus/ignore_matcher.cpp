#include "corpus/ignore_matcher.h"

#include <new>

#include "corpus/glob_match.h"

namespace prask {
namespace {

constexpr bool hasGlobByte(std::string_view text) {
    return text.find_first_of("*?[\\") != std::string_view::npos;
}

void takeSlots(const std::unordered_map<std::string_view, LiteralSlots>& map, std::string_view key, bool is_dir,
               std::optional<uint32_t>& best) {
    auto found = map.find(key);
    if (found == map.end()) return;
    const LiteralSlots& slots = found->second;
    if (slots.any_present && (!best || slots.any_index > *best)) best = slots.any_index;
    if (is_dir && slots.dir_present && (!best || slots.dir_index > *best)) best = slots.dir_index;
}

}  // namespace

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

Result<IgnoreMatcher> compileIgnoreMatcher(std::span<const IgnoreRule> rules, bool leave_out_git) {
    try {
        IgnoreMatcher matcher;
        matcher.rules = rules;
        for (uint32_t i = 0; i < rules.size(); ++i) {
            const IgnoreRule& rule = rules[i];
            if (leave_out_git && rule.git_sourced) continue;
            std::string_view pattern = rule.pattern;
            if (!rule.match_path && !hasGlobByte(pattern)) {
                addLiteralIgnoreKey(matcher.names, pattern, i, rule.dir_only);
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
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) {
        takeSlots(matcher.extensions, name.substr(dot + 1), is_dir, best);
    }
    for (auto it = matcher.globs.rbegin(); it != matcher.globs.rend(); ++it) {
        uint32_t index = *it;
        if (best && index <= *best) break;
        const IgnoreRule& rule = matcher.rules[index];
        if (rule.dir_only && !is_dir) continue;
        if (globMatch(rule.pattern, rule.match_path ? path : name)) return index;
    }
    return best;
}

}  // namespace prask
