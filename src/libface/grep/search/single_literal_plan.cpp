/*
 * Picks the single literal that can stand for a pattern and calibrates a byte pair for finding it,
 * using a sample of the text. Separately, it tests a text for a prefilter's needle with the search
 * that fits the prefilter's form.
 */
#include "libface/grep/search/single_literal_plan.h"

#include <span>
#include <string>
#include <vector>

#include "common/env.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/substring.h"

namespace prask::grep {

namespace {

// The one literal every match is, or contains; empty when there is not exactly one.
std::string_view singleLiteral(const CompiledMatcher& matcher, bool multi_line, bool no_literal_plan) {
    if (!matcher.is_regex) return matcher.needle;
    const PatternEngine* engine = matcher.is_pcre2 ? nullptr : matcher.engine.get();
    std::span<const std::string> literals;
    // A non-empty exact set is final: if it holds three literals the result is empty, with no
    // fallback to the required ones.
    if (engine != nullptr && !engine->exact_literals.empty())
        literals = engine->exact_literals;
    else if (!multi_line && !no_literal_plan)
        literals = engine != nullptr ? std::span<const std::string>(engine->literals)
                                     : std::span<const std::string>(matcher.literals);
    return literals.size() == 1 ? std::string_view(literals[0]) : std::string_view();
}

}  // namespace

SearchPlan planSingleLiteral(const CompiledMatcher& matcher, bool multi_line, bool no_literal_plan,
                             std::string_view sample) {
    std::string_view needle = singleLiteral(matcher, multi_line, no_literal_plan);
    // A byte pair needs two bytes, which also turns away the empty result of singleLiteral.
    if (needle.size() < 2 || readEnvFlag("ZODE_NO_PLAN")) return {};
    return {calibrateBytePair(sample, needle, defaultBytePair(needle)), true};
}

bool containsPrefilterNeedle(const ProbeConfig& prefilter, std::string_view text) {
    // Caseless is tested first, so a pair plan is ignored for such a needle.
    if (prefilter.caseless) return findSubstringNoCase(text, 0, prefilter.needle).has_value();
    if (prefilter.use_pair) return findSubstringWithPair(text, 0, prefilter.needle, prefilter.pair_plan).has_value();
    return findSubstring(text, 0, prefilter.needle).has_value();
}

}  // namespace prask::grep
