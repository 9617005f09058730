// Wyhash (final version 4) with the published default secret: a fast 64-bit
// hash of byte strings for in-memory tables. Never stored on disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

uint64_t wyhash(std::string_view bytes, uint64_t seed);

}  // namespace prask
