// The per-thread state of searching with a PCRE2-mode CompiledMatcher: match
// data, a match context carrying the limits, and a JIT stack when the code was
// JIT-compiled, and the own-engine half of the matcher's prefilter engine. Each
// PCRE2 object is owned and freed with its PCRE2 call; the prefilter half goes
// first, then the JIT stack, the match context and the match data.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "pattern/pcre2_handles.h"
#include "search/engine_scratch.h"

namespace prask {

inline constexpr uint32_t kDefaultPcre2MatchLimit = 10000000;
inline constexpr uint32_t kDefaultPcre2DepthLimit = 10000;
inline constexpr size_t kPcre2JitStackStart = 32 * 1024;
inline constexpr size_t kPcre2JitStackMax = 10 * 1024 * 1024;

struct Pcre2Limits {
    std::optional<uint64_t> match_limit;
    std::optional<uint64_t> heap_limit;  // bytes
    std::optional<uint32_t> depth_limit;
};

struct Pcre2Scratch {
    Pcre2MatchData match_data;
    Pcre2MatchContext match_context;
    Pcre2JitStack jit_stack;  // none when the code runs interpreted or no stack could be had
    Pcre2Limits limits;       // the matcher's, as set on the context
    std::optional<EngineScratch> prefilter;  // when the matcher carries an own-engine prefilter
};

// The match context's heap limit for a limit in bytes: KiB, saturated.
uint32_t pcre2HeapLimitKiB(uint64_t bytes);

// Error: OutOfMemory (no match data, match context or prefilter half). A JIT
// stack that cannot be made is no error: matching then uses PCRE2's own small
// stack. The prefilter half's arrays come from `memory`.
Result<Pcre2Scratch> createPcre2Scratch(const CompiledMatcher& matcher,
                                        std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace prask
