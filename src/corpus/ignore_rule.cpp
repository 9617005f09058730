#include "corpus/ignore_rule.h"

#include <algorithm>

#include "common/path.h"
#include "corpus/glob_match.h"

namespace prask {

std::optional<IgnoreLine> parseIgnoreLine(std::string_view line, std::string_view rebase) {
    if (line.empty() || line[0] == '#') return std::nullopt;
    IgnoreLine rule;
    std::string_view p = line;
    if (line[0] == '!') {
        if (line.size() == 1) return std::nullopt;
        rule.negated = true;
        p.remove_prefix(1);
    } else if (line[0] == '\\' && line.size() > 1 && (line[1] == '!' || line[1] == '#')) {
        p.remove_prefix(1);
    }

    if (p.ends_with('/')) {
        rule.dir_only = true;
        if (p.size() == 1) return std::nullopt;
        if (p[p.size() - 2] == '\\') {
            if (p.size() == 2) return std::nullopt;
            p.remove_suffix(2);
        } else {
            p.remove_suffix(1);
        }
    }

    rule.match_path = p.find('/') != std::string_view::npos;
    if (p.starts_with('/')) p.remove_prefix(1);
    if (p.empty()) return std::nullopt;

    if (rule.match_path && !rebase.empty() && !p.starts_with("**/")) {
        if (p.size() <= rebase.size() + 1 || !p.starts_with(rebase) || p[rebase.size()] != '/') return std::nullopt;
        p.remove_prefix(rebase.size() + 1);
    }
    rule.pattern = p;
    return rule;
}

std::string normalizeGlobStars(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != '*') {
            out.push_back(pattern[i++]);
            continue;
        }
        size_t end = i;
        while (end < pattern.size() && pattern[end] == '*') ++end;
        bool wholeComponent = (i == 0 || pattern[i - 1] == '/') && (end == pattern.size() || pattern[end] == '/');
        if (end - i >= 2 && !wholeComponent) {
            out.push_back('*');
        } else {
            out.append(pattern.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

void appendIgnoreRules(std::vector<IgnoreRule>& rules, std::string_view text, std::string_view base,
                       std::string_view rebase, bool git_sourced) {
    while (true) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        while (line.ends_with('\r')) line.remove_suffix(1);
        if (auto parsed = parseIgnoreLine(line, rebase)) {
            rules.push_back(IgnoreRule{.pattern = normalizeGlobStars(parsed->pattern),
                                       .base = std::string(base),
                                       .negated = parsed->negated,
                                       .match_path = parsed->match_path,
                                       .dir_only = parsed->dir_only,
                                       .git_sourced = git_sourced});
        }
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

bool matchIgnoreRule(bool fold, uint64_t min_slashes, const IgnoreRule& rule, std::string_view path, bool is_dir) {
    std::string_view rest = stripDotSlash(path);
    std::string_view base = stripDotSlash(rule.base);
    if (!base.empty()) {
        if (rest.size() <= base.size() || !rest.starts_with(base) || rest[base.size()] != '/') return false;
        rest.remove_prefix(base.size() + 1);
        min_slashes = 0;
    }
    if (rest.empty()) return false;
    if (static_cast<uint64_t>(std::count(rest.begin(), rest.end(), '/')) < min_slashes) return false;
    std::string_view subject = rest;
    if (!rule.match_path) {
        size_t slash = rest.rfind('/');
        if (slash != std::string_view::npos) subject = rest.substr(slash + 1);
    }
    if (!globMatchFolded(fold, rule.pattern, subject)) return false;
    return !rule.dir_only || is_dir;
}

}  // namespace prask
