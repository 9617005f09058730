// What the seed's own body leans on and where each name is defined, found
// from the bytes of the corpus alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/arena.h"
#include "impact/source_bodies.h"
#include "common/error.h"
#include "impact/dependency_select.h"
#include "impact/pattern_screen.h"

namespace prask {

// `source_bodies` holds each document's body when it is source, else an empty
// text; `seed_text` is the chosen definition's unit inside the body of
// `seed_document`. Bare names are searched in the seed's project files of its
// extension, nearest first; member accesses in the seed's file or in the
// loaded file a module alias imports. Texts of the rows live in `arena`.
Result<DependencyResult> findDependencies(Arena& arena, const SourceBodies& source_bodies,
                                          std::span<const std::string_view> paths, uint32_t seed_document,
                                          std::string_view seed_text, std::string_view symbol,
                                          const PatternScreenBuilder& build_screen);

}  // namespace prask
