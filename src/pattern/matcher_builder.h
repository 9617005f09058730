// The one entry of the pattern compiler: a pattern and its flags become a
// CompiledMatcher.
//
// Mode choice: a fixed string compared with case is a literal needle
// (whatever use_pcre2 says); otherwise without use_pcre2, or for a caseless
// fixed string, the own engine; otherwise PCRE2. The builder never falls back
// from one mode to another: a pattern the chosen engine declines is
// Unsupported.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "pattern/prefilter/caseless_aids.h"

namespace prask {

// Errors: OutOfMemory, Unsupported (a PCRE2 compile error, or any failure of
// the own engine's build).
Result<CompiledMatcher> buildMatcher(const MatcherOptions& options);

// After a failed PCRE2 compile on this thread: PCRE2's message, or "unknown
// PCRE2 error".
std::string_view lastPcre2Error();

// The string a PCRE2 pattern's every match contains, read from its text
// (longest run of literal bytes outside groups, classes and optional items;
// at least 3 bytes); empty when there is none or when the text holds a
// construct whose effect on the matched bytes the scan cannot read exactly
// (inline options, verbs, \Q...\E).
std::string pcre2RequiredLiteral(std::string_view pattern);

}  // namespace prask
