// Whether one line holds a match of an own-engine pattern, asking its parts in
// turn from the cheapest: the literal prefilter and the needle (a miss rules
// the line out; an exact prefilter's hit is a match), the class-run scan (an
// exact run decides), the line lazy DFA, and the NFA simulation when the lazy
// DFA cannot decide. The line entry points of the searchers take over once
// the engine chooses a strategy of its own.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "pattern/lazy_dfa_program.h"
#include "pattern/pattern_engine.h"
#include "search/line_lazy_dfa.h"
#include "search/pike_vm.h"

namespace prask {

// The per-thread state of the cascade for one engine; it keeps pointing at the
// engine, which must outlive it.
struct LineCascadeScratch {
    const PatternEngine* engine = nullptr;
    LazyDfaProgram lazy_program;
    std::optional<LazySearch> lazy;  // none when the program holds text anchors
    NfaMatchProgram nfa_program;
    NfaScratch nfa_scratch;
};

// Errors: OutOfMemory.
Result<std::unique_ptr<LineCascadeScratch>> createLineCascadeScratch(const PatternEngine& engine);

// `line` holds no '\n'.
bool matchLineCascade(LineCascadeScratch& scratch, std::string_view line);

}  // namespace prask
