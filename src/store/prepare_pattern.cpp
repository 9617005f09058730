/*
 * Settles whether a query ignores case, then copies its options into the form the matcher builder
 * takes and sorts the outcome into a matcher, a refusal or an error. Smart case depends on a scan
 * of the pattern's text, which looks up Unicode categories only for characters outside ASCII.
 */
#include "store/prepare_pattern.h"

#include <algorithm>
#include <span>

#include "common/utf8.h"
#include "pattern/matcher_builder.h"
#include "pattern/unicode/unicode_property.h"

namespace prask::store {
namespace {

bool inCategory(std::string_view name, uint32_t code_point) {
    const auto ranges = lookupUnicodeProperty(name);
    if (!ranges) return false;
    // Sorted and disjoint: the first range ending at or after the code point decides.
    auto it = std::lower_bound(ranges->begin(), ranges->end(), code_point,
                               [](const CodePointRange& range, uint32_t cp) { return range.hi < cp; });
    // With ranges 65-90 and 192-214, code point 100 lands on the second, whose start lies above
    // it, so it is in neither.
    return it != ranges->end() && it->lo <= code_point;
}

}  // namespace

bool holdsUpperCase(std::string_view pattern) {
    for (uint64_t i = 0; i < pattern.size();) {
        const auto byte = static_cast<uint8_t>(pattern[i]);
        if (byte < 0x80) {
            if (byte >= 'A' && byte <= 'Z') return true;
            ++i;
            continue;
        }
        const auto decoded = decodeCharAt(pattern, i);
        if (!decoded) {
            // Advancing a single byte lets the scan pick up again at the next character that
            // decodes.
            ++i;
            continue;
        }
        if (inCategory("Lu", decoded->code_point) || inCategory("Lt", decoded->code_point)) return true;
        i += decoded->length;
    }
    return false;
}

Result<std::optional<CompiledMatcher>> preparePattern(const QueryConfig& query) {
    bool caseless = query.ignore_case;
    // An explicit ignore_case wins and skips the scan. Under smart case "foo" and "123" become
    // caseless, while "Foo" stays case-sensitive.
    if (!caseless && query.smart_case) caseless = !holdsUpperCase(query.pattern);
    MatcherOptions options;
    options.pattern = query.pattern;
    // lineLimit counts only when its flag is set; otherwise the builder gets 0.
    options.line_limit = query.line_limit_set ? query.lineLimit : 0;
    // An empty literal is the empty pattern, which matches every line; as a
    // literal needle it would match none.
    options.fixed_strings = query.fixed_strings && !query.pattern.empty();
    options.case_insensitive = caseless;
    options.unicode = query.unicode;
    options.whole_word = query.whole_word;
    options.use_pcre2 = query.use_pcre2;
    Result<CompiledMatcher> matcher = buildMatcher(options);
    if (matcher) return std::optional<CompiledMatcher>(std::move(*matcher));
    if (matcher.error() == Error::Unsupported) return std::optional<CompiledMatcher>();
    return fail(Error::OutOfMemory);
}

}  // namespace prask::store
