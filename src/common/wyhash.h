// Wyhash, final version, with the secret of its published test vectors: a fast 64-bit
// hash of byte strings for in-memory tables. Never stored on disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

uint64_t wyhash(std::string_view bytes, uint64_t seed);

}  // namespace prask
