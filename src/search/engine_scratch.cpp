/*
 * Prepares the working memory of engine searches in two halves built on one shared step. The first
 * half gains a lazy line search, the second the match starts and, where the engine has one, the
 * bounds search. Allocation exceptions stop in the shared step and come out as Error values.
 */
#include "search/engine_scratch.h"

#include <new>

namespace prask {

namespace {

Result<EngineScratch> createHalf(std::pmr::memory_resource* memory, const EngineParts& parts, bool spans) {
    try {
        EngineScratch scratch(memory);
        scratch.nfa.prepare(parts.nfa_count, spans);
        return scratch;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    } catch (const std::length_error&) {
        // Containers throw length_error for a size beyond their maximum; callers see it as
        // exhausted memory too.
        return fail(Error::OutOfMemory);
    }
}

}  // namespace

EngineParts enginePartsOf(const PatternEngine& engine) {
    return {.nfa_count = engine.nfa.states.size(),
            .lazy_dfa = engine.lazy_dfa ? &*engine.lazy_dfa : nullptr,
            .bounds_dfa = engine.bounds_dfa.get()};
}

Result<EngineScratch> createEngineScratch(std::pmr::memory_resource* memory, const EngineParts& parts) {
    Result<EngineScratch> scratch = createHalf(memory, parts, false);
    if (!scratch || !parts.lazy_dfa) return scratch;
    Result<LazySearch> lazy = createLazySearch(memory, *parts.lazy_dfa, lazySearchBudget(parts.lazy_dfa->nfa.size()),
                                               kLazySearchResets);
    if (!lazy) return fail(lazy.error());
    scratch->lazy_search.emplace(std::move(*lazy));
    return scratch;
}

Result<EngineScratch> createSpanEngineScratch(std::pmr::memory_resource* memory, const EngineParts& parts) {
    Result<EngineScratch> scratch = createHalf(memory, parts, true);
    if (scratch && parts.bounds_dfa) {
        scratch->bounds.emplace();
        // Held by pointer, so the engine owning the record must outlive this scratch.
        scratch->bounds->bounds_dfa = parts.bounds_dfa;
        scratch->bounds->memory = memory;
    }
    return scratch;
}

}  // namespace prask
