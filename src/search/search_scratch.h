// SearchScratch: everything a search with one CompiledMatcher writes, so
// that the matcher itself stays read-only and shared by threads. One scratch
// per thread (or per search). The first half serves every search; the second
// exists only for whole-word matchers, whose searches must find match spans
// to test word boundaries. A half is a PCRE2 half or an own-engine half.
// Dropping a scratch releases exactly the parts it holds.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <variant>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "search/engine_scratch.h"
#include "search/pcre2_scratch.h"

namespace prask {

using ScratchHalf = std::variant<Pcre2Scratch, EngineScratch>;

struct SearchScratch {
    std::optional<ScratchHalf> first;   // none: a plain literal matcher needs no state
    std::optional<ScratchHalf> second;  // whole-word matchers only

    // 0 empty, 1 only the first half, 2 both halves.
    uint8_t tag() const { return first ? (second ? 2 : 1) : 0; }
};

// Error: OutOfMemory, whatever failed; nothing is left allocated.
Result<SearchScratch> createScratch(std::pmr::memory_resource* memory, const CompiledMatcher& matcher);

// The span-finding half alone: a PCRE2 half for a PCRE2 matcher, else an
// engine half with match starts and the bounds search. Error: OutOfMemory.
Result<ScratchHalf> createSecondScratch(std::pmr::memory_resource* memory, const CompiledMatcher& matcher);

}  // namespace prask
