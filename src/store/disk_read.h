// Reading a walked file whole into an arena, bounded by its size.
#pragma once

#include <optional>
#include <string_view>

#include "common/arena.h"

namespace prask::store {

// The bytes of the regular file at `path` (relative to the working
// directory), in `arena`. Opened without blocking, so a FIFO or device put in
// the file's place is refused instead of waited on or read forever. At most
// the size stat gives is read; a file found grown is read on to its size at
// a second stat, once. Nothing when the file cannot be opened or read or is
// not a regular file. Allocation failure throws std::bad_alloc.
std::optional<std::string_view> readFileBounded(const char* path, Arena& arena);

}  // namespace prask::store
