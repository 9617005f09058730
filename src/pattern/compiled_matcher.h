// The input and the result of the matcher builder: one pattern with its flags,
// and its compiled form in one of three modes (a literal needle, the own
// engine, or PCRE2). A CompiledMatcher is read-only once built, so threads
// share it; searches keep their mutable state in a scratch of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/forms/compiled_forms.h"
#include "pattern/pattern_engine.h"
#include "pattern/pcre2_handles.h"

namespace prask {

struct MatcherOptions {
    std::string_view pattern;  // literal mode keeps pointing into it
    uint64_t line_limit = 0;   // carried along unchanged (0: none)
    uint8_t reserved = 0;      // copied unchanged
    bool fixed_strings = false;
    bool case_insensitive = false;
    bool unicode = false;  // Unicode classes and folding; UTF, UCP and MATCH_INVALID_UTF for PCRE2
    bool whole_word = false;
    bool use_pcre2 = false;
    bool force_bit_program = false;  // tests only: see EngineOptions
};

// The mode is told by is_regex (0: literal) and is_pcre2; fields a mode does not
// use are empty.
struct CompiledMatcher {
    // Own-engine mode: the compiled pattern. PCRE2 mode: the prefilter engine
    // when has_engine is set (every line PCRE2 can match passes it).
    std::unique_ptr<PatternEngine> engine;
    bool has_engine = false;
    // Literal mode: the caller's pattern bytes, searched byte for byte.
    std::string_view needle;

    // PCRE2 mode.
    std::string required_literal;       // every match contains it; empty: none
    std::vector<std::string> literals;  // the prefilter engine's literals
    Pcre2Code pcre2_code;               // JIT-compiled when jit_ready
    std::optional<uint64_t> match_limit;
    std::optional<uint64_t> heap_limit;  // bytes
    std::optional<uint32_t> depth_limit;
    bool matches_empty = false;  // the pattern may match an empty line
    bool multi_line = false;     // always clear in PCRE2 mode
    bool jit_ready = false;
    bool is_pcre2 = false;

    bool is_regex = false;
    uint64_t line_limit = 0;

    // Literal mode: the probe plan (pos1 the rarer byte; pair.first_is_rare:
    // its frequency is below 97), when has_pair.
    BytePair pair;
    bool has_pair = false;

    // Own-engine mode.
    std::string escaped_pattern;              // a caseless fixed string, escaped
    std::string caseless_needle;              // ASCII lower case; every match holds it, ignoring case
    std::vector<std::string> case_variants;   // every case form of a short window of the required literal
    std::string_view source_pattern;          // the caller's pattern

    uint8_t reserved = 0;
    bool case_insensitive = false;  // clear in literal mode
    bool whole_word = false;
    bool unicode = false;

    // The text the own engine compiled: the escaped fixed string, else the
    // caller's pattern.
    std::string_view patternText() const { return escaped_pattern.empty() ? source_pattern : escaped_pattern; }
};

// Releases everything the matcher owns and leaves it empty.
void freeMatcher(CompiledMatcher& matcher);

}  // namespace prask
