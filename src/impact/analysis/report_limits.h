// How many rows of each section the report lists, and how near a file must
// be to the seed's to be its twin. Every section is sorted before it is cut.
#pragma once

#include <cstddef>

namespace prask {

inline constexpr size_t kMaxDefinitionSites = 40;
inline constexpr size_t kMaxDependents = 40;
inline constexpr size_t kMaxComments = 20;
inline constexpr size_t kMaxTwins = 5;
inline constexpr double kTwinThreshold = 0.55;

}  // namespace prask
