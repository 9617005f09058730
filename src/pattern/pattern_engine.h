// The own engine's compiled form of one pattern, and its build.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

// What the matcher builder reads of an engine; the engine build fills in the
// automata and searchers beside these.
struct PatternEngine {
    std::string required_literal;       // every match contains it (may be empty)
    std::vector<std::string> literals;  // every match contains one of them (may be empty)
    bool matches_empty = false;         // an empty line matches
    bool always_matches = false;        // every input matches
};

// The parse options the engine build hands to the parser.
struct EngineOptions {
    bool case_insensitive = false;
    bool multi_line = false;
    bool multi_line_soft = false;
    bool dot_all = false;
    bool unicode = false;
    bool whole_word = false;
    bool strip_cr = false;
    bool extended = false;
};

// Compiles one regex text. Errors: BadPattern, OutOfMemory. The pattern is
// parsed; the automata are not part of this build yet, so every pattern that
// parses is declined with Unsupported for now; the matcher builder reports
// both as Unsupported.
Result<std::unique_ptr<PatternEngine>> buildEngine(std::string_view text, const EngineOptions& options);

}  // namespace prask
