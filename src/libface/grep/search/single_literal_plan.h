// The search plan of a pattern with exactly one literal: which two of its
// bytes to look for first, calibrated against the file being searched.
#pragma once

#include <string_view>

#include "libface/grep/search/buffer_probes.h"
#include "pattern/compiled_matcher.h"
#include "pattern/forms/compiled_forms.h"

namespace prask::grep {

struct SearchPlan {
    BytePair pair;
    bool present = false;
};

// Absent unless the matcher's literal list (a plain needle, an exact set, else,
// without multi_line or no_literal_plan, its required literals) holds exactly
// one literal of at least two bytes, and when ZODE_NO_PLAN is on.
SearchPlan planSingleLiteral(const CompiledMatcher& matcher, bool multi_line, bool no_literal_plan,
                             std::string_view sample);

// Whether the prefilter's needle occurs in `text`: ignoring ASCII case when
// it is caseless, else with its pair plan when it has one.
bool containsPrefilterNeedle(const ProbeConfig& prefilter, std::string_view text);

}  // namespace prask::grep
