/*
 * Builds the state that one PCRE2 search writes to: match data and a match context are required,
 * while the JIT stack and the prefilter half follow only when the matcher calls for them. An early
 * return frees whatever was already made, since each handle in the scratch owns its object.
 */
#include "search/pcre2_scratch.h"

#include <algorithm>

namespace prask {

uint32_t pcre2HeapLimitKiB(uint64_t bytes) {
    // The bound is 0xFFFFFFFF * 1024, above which the shifted value could outgrow 32 bits. Smaller
    // limits round down: 2047 bytes give 1, 1023 give 0.
    return bytes >= 4398046510080ull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes >> 10);
}

Result<Pcre2Scratch> createPcre2Scratch(const CompiledMatcher& matcher, std::pmr::memory_resource* memory) {
    Pcre2Scratch scratch;
    scratch.match_data.reset(pcre2_match_data_create_from_pattern(matcher.pcre2_code.get(), nullptr));
    if (!scratch.match_data) return fail(Error::OutOfMemory);
    scratch.match_context.reset(pcre2_match_context_create(nullptr));
    if (!scratch.match_context) return fail(Error::OutOfMemory);
    pcre2_match_context* context = scratch.match_context.get();
    uint32_t match_limit = matcher.match_limit
                               ? static_cast<uint32_t>(std::min<uint64_t>(*matcher.match_limit, 0xFFFFFFFFu))
                               : kDefaultPcre2MatchLimit;
    pcre2_set_match_limit(context, match_limit);
    pcre2_set_depth_limit(context, matcher.depth_limit.value_or(kDefaultPcre2DepthLimit));
    if (matcher.heap_limit) pcre2_set_heap_limit(context, pcre2HeapLimitKiB(*matcher.heap_limit));
    if (matcher.jit_ready) {
        scratch.jit_stack.reset(pcre2_jit_stack_create(kPcre2JitStackStart, kPcre2JitStackMax, nullptr));
        if (scratch.jit_stack) pcre2_jit_stack_assign(context, nullptr, scratch.jit_stack.get());
    }
    if (matcher.has_engine && matcher.engine) {
        Result<EngineScratch> prefilter = createEngineScratch(memory, enginePartsOf(*matcher.engine));
        if (!prefilter) return fail(Error::OutOfMemory);
        scratch.prefilter.emplace(std::move(*prefilter));
    }
    // Kept as the matcher has them: unclamped, in bytes, and none where a default went onto the
    // context.
    scratch.limits = {matcher.match_limit, matcher.heap_limit, matcher.depth_limit};
    return scratch;
}

}  // namespace prask
