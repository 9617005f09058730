// A file's crest: per lane, the longest run of the lane's bytes, characters or
// code points in the file, capped at 65535. The sieve drops a file whose runs
// are all too short for every alternative of a pattern.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "store/crest/crest_classes.h"

namespace prask::store {

struct CrestRecord {
    std::array<uint16_t, kCrestLanes> lanes{};
};

// Pure; an empty input gives all lanes 0. Lanes 45-47 decode UTF-8: an
// invalid, overlong, surrogate or cut-short sequence ends their runs.
CrestRecord profileCrest(std::string_view bytes);

}  // namespace prask::store
