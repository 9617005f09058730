/*
 * Assembles a search's scratch from one or two halves, choosing PCRE2 or the own engine by the
 * matcher's is_pcre2 flag. A matcher that is not a regex gets an empty scratch, and only
 * whole_word adds the second half.
 */
#include "search/search_scratch.h"

namespace prask {

namespace {

EngineParts partsOf(const CompiledMatcher& matcher) {
    // A matcher without an engine yields empty parts, so both callers can pass the result on
    // unchecked.
    return matcher.engine ? enginePartsOf(*matcher.engine) : EngineParts{};
}

}  // namespace

Result<ScratchHalf> createSecondScratch(std::pmr::memory_resource* memory, const CompiledMatcher& matcher) {
    if (matcher.is_pcre2) {
        Result<Pcre2Scratch> half = createPcre2Scratch(matcher, memory);
        if (!half) return fail(half.error());
        return ScratchHalf(std::move(*half));
    }
    // The span variant is used here, whereas createScratch builds its first engine half with
    // createEngineScratch.
    Result<EngineScratch> half = createSpanEngineScratch(memory, partsOf(matcher));
    if (!half) return fail(half.error());
    return ScratchHalf(std::move(*half));
}

Result<SearchScratch> createScratch(std::pmr::memory_resource* memory, const CompiledMatcher& matcher) {
    SearchScratch scratch;
    if (!matcher.is_regex) return scratch;
    if (matcher.is_pcre2) {
        Result<Pcre2Scratch> first = createPcre2Scratch(matcher, memory);
        if (!first) return fail(Error::OutOfMemory);
        scratch.first.emplace(std::move(*first));
    } else {
        Result<EngineScratch> first = createEngineScratch(memory, partsOf(matcher));
        if (!first) return fail(Error::OutOfMemory);
        scratch.first.emplace(std::move(*first));
    }
    if (!matcher.whole_word) return scratch;
    Result<ScratchHalf> second = createSecondScratch(memory, matcher);
    if (!second) return fail(Error::OutOfMemory);  // the first half goes with `scratch`
    scratch.second.emplace(std::move(*second));
    return scratch;
}

}  // namespace prask
