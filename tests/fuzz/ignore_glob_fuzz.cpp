// libFuzzer target for the globs and ignore files every walk reads from the
// tree it walks. The input is a pattern or an ignore file, a line feed, then
// paths, one per line. Besides crashes, hangs and sanitizer reports it checks:
//   - a pattern with no glob byte matches only itself;
//   - "*" matches exactly the texts without '/';
//   - the folding match is the plain match of both sides in lower case, and
//     with folding off it is the plain match;
//   - star normalisation is idempotent;
//   - the compiled ignore matcher finds the rule a plain last-match-wins pass
//     over every rule finds (names like ".c", which extension rules never
//     reach by design, aside), also for the file of a folder above the
//     working directory (the first byte's bits 1 and 2 pick the path down to
//     it), whose wildcard rules see paths from their own folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/glob_match.h"
#include "corpus/ignore_matcher.h"
#include "corpus/ignore_rule.h"

namespace {

using namespace prask;

// Names the failed check's line, so a finding reads without a debugger.
void require(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "ignore_glob_fuzz: check on line %d failed\n", line);
    std::abort();
}

std::string lowered(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return copy;
}

std::vector<std::string_view> linesOf(std::string_view text, char separator = '\n') {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find(separator);
        lines.push_back(text.substr(0, lf));
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

void checkGlob(std::string_view pattern, std::string_view text) {
    const bool plain = globMatch(pattern, text);
    if (!hasGlobByte(pattern)) require(plain == (pattern == text));
    require(globMatch("*", text) == (text.find('/') == std::string_view::npos));
    require(globMatchFolded(false, pattern, text) == plain);
    require(globMatchFolded(true, pattern, text) == globMatch(lowered(pattern), lowered(text)));
}

// A path as a walk passes it: components that are not empty, "." or "..",
// after any leading ".." (a root above the working directory).
bool walkPath(std::string_view path) {
    while (path.starts_with("../")) path.remove_prefix(3);
    for (std::string_view part : linesOf(path, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return !path.empty() && !path.ends_with('/');
}

// Whether the last component is one extension rules skip: "." and no other '.'.
bool dotName(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.starts_with('.') && name.find('.', 1) == std::string_view::npos;
}

void checkIgnore(std::string_view file, std::string_view rebase, std::span<const std::string_view> paths) {
    std::vector<IgnoreRule> rules;
    appendIgnoreRules(rules, file, "", rebase, false);
    for (const IgnoreRule& rule : rules) require(normalizeGlobStars(rule.pattern) == rule.pattern);
    Result<IgnoreMatcher> matcher = compileIgnoreMatcher(rules, false);
    require(matcher.has_value());
    for (std::string_view path : paths) {
        if (!walkPath(path) || dotName(path)) continue;
        for (bool is_dir : {false, true}) {
            std::optional<uint32_t> last;
            for (uint32_t i = 0; i < rules.size(); ++i) {
                if (matchIgnoreRule(false, 0, rules[i], path, is_dir)) last = i;
            }
            require(lookupIgnoreMatcher(*matcher, path, is_dir) == last);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = input.find('\n');
    const std::string_view head = input.substr(0, cut);
    const std::vector<std::string_view> paths =
        cut == std::string_view::npos ? std::vector<std::string_view>{} : linesOf(input.substr(cut + 1));
    if (data[0] & 1) {
        // An ignore file: its lines are separated by '\r' here, so the paths can follow.
        std::string file(head);
        for (char& c : file) {
            if (c == '\r') c = '\n';
        }
        constexpr std::string_view kRebases[] = {"", "src", "a/b", "a/b/c"};
        checkIgnore(file, kRebases[(data[0] >> 1) & 3], paths);
    } else {
        require(normalizeGlobStars(normalizeGlobStars(head)) == normalizeGlobStars(head));
        checkGlob(head, head);
        for (std::string_view path : paths) checkGlob(head, path);
    }
    return 0;
}
