#include "corpus/ignore_rule.h"

#include <algorithm>

#include "common/path.h"
#include "corpus/glob_match.h"

namespace prask {
namespace {

// git's trimming: the spaces at the end go, but not one a backslash escapes
// (a backslash escapes whatever byte follows it).
std::string_view withoutTrailingSpaces(std::string_view line) {
    std::optional<size_t> spaces;  // where the run of spaces at the end starts
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (!spaces) spaces = i;
            continue;
        }
        if (line[i] == '\\' && ++i == line.size()) return line;
        spaces.reset();
    }
    return spaces ? line.substr(0, *spaces) : line;
}

// Whether the first `count` components of the pattern hold no wildcard or
// escape, so that they can match only themselves as written; true also when
// it has fewer.
bool literalComponents(std::string_view pattern, size_t count) {
    for (size_t i = 0; i < count && !pattern.empty(); ++i) {
        const size_t slash = pattern.find('/');
        if (pattern.substr(0, slash).find_first_of("*?[\\") != std::string_view::npos) return false;
        pattern.remove_prefix(slash == std::string_view::npos ? pattern.size() : slash + 1);
    }
    return true;
}

}  // namespace

std::optional<IgnoreLine> parseIgnoreLine(std::string_view line, std::string_view rebase) {
    line = withoutTrailingSpaces(line);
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
        // One '/' goes; before an escaped one a lone backslash is left, and
        // the glob then matches nothing, as in git.
        rule.dir_only = true;
        p.remove_suffix(1);
        if (p.empty()) return std::nullopt;
    }

    rule.match_path = p.find('/') != std::string_view::npos;
    if (p.starts_with('/')) p.remove_prefix(1);
    if (p.empty()) return std::nullopt;

    if (rule.match_path && !rebase.empty()) {
        const size_t depth = static_cast<size_t>(std::count(rebase.begin(), rebase.end(), '/')) + 1;
        if (!literalComponents(p, depth)) {
            rule.above = true;
        } else if (p.size() <= rebase.size() + 1 || !p.starts_with(rebase) || p[rebase.size()] != '/') {
            return std::nullopt;
        } else {
            p.remove_prefix(rebase.size() + 1);
        }
    }
    rule.pattern = p;
    return rule;
}

std::string normalizeGlobStars(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '\\') {  // an escaped byte, a star too, is no wildcard
            out.append(pattern.substr(i, 2));
            i += 2;
            continue;
        }
        if (pattern[i] != '*') {
            out.push_back(pattern[i++]);
            continue;
        }
        size_t end = i;
        while (end < pattern.size() && pattern[end] == '*') ++end;
        // A '/' after the run may be escaped: the glob reads "\/" as '/'.
        const std::string_view after = pattern.substr(end);
        bool wholeComponent = (i == 0 || pattern[i - 1] == '/') &&
                              (after.empty() || after.starts_with('/') || after.starts_with("\\/"));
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
    // A UTF-8 byte-order mark that an editor put first is no part of a pattern.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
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
                                       .git_sourced = git_sourced,
                                       .above = parsed->above ? std::string(rebase) : std::string()});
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
    std::string storage;
    if (!rule.match_path) {
        size_t slash = rest.rfind('/');
        if (slash != std::string_view::npos) subject = rest.substr(slash + 1);
    } else if (!rule.above.empty()) {
        std::optional<std::string_view> from = pathFromAbove(rule.above, rest, storage);
        if (!from) return false;
        subject = *from;
    }
    if (!globMatchFolded(fold, rule.pattern, subject)) return false;
    return !rule.dir_only || is_dir;
}

std::optional<std::string_view> pathFromAbove(std::string_view above, std::string_view rest, std::string& storage) {
    // Each leading ".." climbs out of one of the working directory's
    // components below the rule's directory.
    size_t keep = above.size();
    while (rest == ".." || rest.starts_with("../")) {
        if (keep == 0) return std::nullopt;
        const size_t slash = above.rfind('/', keep - 1);
        keep = slash == std::string_view::npos ? 0 : slash;
        rest.remove_prefix(std::min<size_t>(rest.size(), 3));
    }
    storage.assign(above.substr(0, keep));
    if (!storage.empty() && !rest.empty()) storage.push_back('/');
    storage.append(rest);
    return std::string_view(storage);
}

}  // namespace prask
