// The per-thread state of the own engine's searches: the NFA simulation's
// lists and marks, the line lazy DFA's cache, the bounds-finding caches and
// the find driver's byte-pair plan. Every array comes from the memory
// resource the scratch was created with and is sized once, at creation, so
// searches allocate nothing but the lazy caches as they grow.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>

#include "common/error.h"
#include "pattern/forms/compiled_forms.h"
#include "pattern/forms/lazy_dfa_program.h"
#include "pattern/nfa/bounds_program.h"
#include "pattern/pattern_engine.h"
#include "search/bounds_dfa.h"
#include "search/line_lazy_dfa.h"
#include "search/pike_vm.h"

namespace prask {

// The parts of an engine that shape its scratch.
struct EngineParts {
    uint64_t nfa_count = 0;
    const LazyDfaProgram* lazy_dfa = nullptr;  // none: no line lazy DFA
    const BoundsRecord* bounds_dfa = nullptr;  // none: no bounds-finding DFA
};

EngineParts enginePartsOf(const PatternEngine& engine);

// The haystack and window end a byte-pair plan was calibrated for.
struct PlanCache {
    const char* haystack = nullptr;  // none: no plan cached
    uint64_t end = 0;
    BytePair pair;
    bool has_pair = false;  // false: the literal is searched without a plan
};

struct EngineScratch {
    explicit EngineScratch(std::pmr::memory_resource* memory) : nfa(memory), memory(memory) {}

    NfaScratch nfa;  // starts and next_starts only in a span-finding half
    std::optional<LazySearch> lazy_search;  // only in a first half
    std::optional<BoundsSearch> bounds;     // only in a span-finding half
    PlanCache plan;
    std::pmr::memory_resource* memory;
};

// The first half of an engine matcher's scratch: lists and marks, and the
// line lazy DFA when the engine has one. Errors: OutOfMemory, or the lazy
// search's error unchanged.
Result<EngineScratch> createEngineScratch(std::pmr::memory_resource* memory, const EngineParts& parts);

// The span-finding half: lists, marks, the per-thread match starts, and the
// bounds search when the engine has a bounds DFA. Error: OutOfMemory.
Result<EngineScratch> createSpanEngineScratch(std::pmr::memory_resource* memory, const EngineParts& parts);

}  // namespace prask
